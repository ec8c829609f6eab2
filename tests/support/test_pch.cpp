// The target that builds the test programs' precompiled GoogleTest header.
