// What an interrupted write of the project leaves beside its target, and its removal by the
// next write into the same folder. The writes use names of their own, each with a random
// UUID: "<package>.<uuid>.part" and "<package>.<uuid>.tomeb" (a package and its manifest
// before they are complete), "<name>.tmp-<uuid>" (a file written beside its name, and the
// folder a Save As fills before it takes the project's name).
#ifndef TOMECORE_WRITELEFTOVERS_H
#define TOMECORE_WRITELEFTOVERS_H

#include <ctime>
#include <string>

namespace tomecore {

// Left alone while written in: nothing in it changed for this many seconds.
const int kLeftoverAge = 60;

// "<aName>.tmp-<aUuid>".
std::string stagedName(const std::string &aName, const std::string &aUuid);
// Whether aName is one of the names above (a UUID in its 36-character lowercase form).
bool isLeftoverName(const std::string &aName);
// Removes the entries of aFolder (not below it) that carry such a name, are a regular file or
// a folder (never a link), and in which nothing was written for kLeftoverAge seconds before
// aNow; aKeep (a path, may be empty) is never removed. Answers how many were removed.
int removeLeftovers(const std::string &aFolder, const std::string &aKeep = std::string(),
                    std::time_t aNow = std::time(nullptr));

}  // namespace tomecore

#endif
