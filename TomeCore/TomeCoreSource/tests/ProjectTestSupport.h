// New projects for the editor's tests: a book of empty sections in reading order, and the
// project folder removed afterwards.
#ifndef TOMECORE_TESTS_PROJECTTESTSUPPORT_H
#define TOMECORE_TESTS_PROJECTTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "SilqInterfaces.h"
#include "SilqWorkspaceBook.h"

namespace project_test {

// Makes aWorkspace a new project whose book holds aPages sections appended to its first
// reading order; answers their ids in order, and the order itself through aOrder.
inline std::vector<uint32_t> makeProject(boost::shared_ptr<tomecore::IWorkspace> &aWorkspace, int aPages,
                                         quorsdk::SharedPtr<silq::ISilqReadingOrder> *aOrder = nullptr)
{
    std::vector<uint32_t> ids;
    if (tomecore::createWorkspace(aWorkspace) != 0) {
        ADD_FAILURE() << "no project";
        return ids;
    }
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = tomecore::getDigitalBook(aWorkspace);
    quorsdk::SharedPtr<silq::ISilqObjectFactory> objects;
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
    if (book->getObjectFactory(objects) != silq::kError_Success || book->getReadingOrder(order, 0) != silq::kError_Success) {
        ADD_FAILURE() << "no object factory or reading order";
        return ids;
    }
    for (int i = 0; i < aPages; ++i) {
        quorsdk::SharedPtr<silq::ISilqSection> section;
        EXPECT_EQ(silq::kError_Success, objects->createSection(section, true));
        EXPECT_EQ(silq::kError_Success, order->addSection(section, -1));
        if (section) ids.push_back(section->getId());
    }
    if (aOrder) *aOrder = order;
    return ids;
}

// Drops the project and removes its folder.
inline void removeProject(boost::shared_ptr<tomecore::IWorkspace> &aWorkspace)
{
    if (!aWorkspace) return;
    const std::string path = aWorkspace->getPath();
    aWorkspace.reset();
    boost::filesystem::remove_all(path);
}

}  // namespace project_test

#endif
