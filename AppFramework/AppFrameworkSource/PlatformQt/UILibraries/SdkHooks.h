// The document SDK's process-wide start and end, for the program entry, which does not
// see the SDK's own headers. Both return 0; a second call of either does nothing.
#ifndef APPFRAMEWORK_SDKHOOKS_H
#define APPFRAMEWORK_SDKHOOKS_H

int initializeSdk();
int terminateSdk();

#endif
