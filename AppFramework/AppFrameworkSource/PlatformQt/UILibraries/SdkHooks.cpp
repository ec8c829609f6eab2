#include "SdkHooks.h"

#include "BookFactory.h"

// The book factory's start and end run once each, under its own mutex, and keep its state:
// a start after an end starts the SDK again.
int initializeSdk()
{
    quorsdk::BookFactory::initialize();
    return 0;
}

int terminateSdk()
{
    quorsdk::BookFactory::terminate();
    return 0;
}
