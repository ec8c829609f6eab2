// Anchor for the SDK shared library; its code comes from the static SDK libraries.
