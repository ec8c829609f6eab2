// LeakSanitizer rules of the test programs over Qt (their __lsan_default_suppressions), with
// tests/support/lsan.supp: what Qt and the platform libraries keep on their own until the
// process ends. Each rule names the platform library's function that allocates; none names
// a whole module, since a rule matches any frame of a leak's stack, and the project's own
// code runs below Qt's event loop (slots, event handlers, timers, threads). A suppressed
// block also hides what only it reaches.
#ifndef FOLIMOR_TEST_SUPPORT_PLATFORMLEAKRULES_H
#define FOLIMOR_TEST_SUPPORT_PLATFORMLEAKRULES_H

// The offscreen platform's screen, which Qt 5 never deletes: its QScreen's private part
// holds the platform screen and the rest of that cycle.
#define FOLIMOR_PLATFORM_LEAK_RULES "leak:QScreen::QScreen\n"

#endif
