/*
 * Checks how the format capabilities that a container declares are held against the table of what
 * the device supports. Most tests build a container with a chosen capability list, read its header
 * and call checkFormatCapabilities, which gives 0 if the needs are met, 18 if one is not and 4 if
 * the list cannot be read. The last test follows the same refusal through attachContainer. The
 * device table is shared by the process, so the tests count on its rows staying as they are.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BinaryContainer.h"
#include "BinaryStorage.h"
#include "BinaryStorageFixture.h"
#include "ContainerBuilder.h"
#include "FormatCapabilities.h"
#include "LogCapture.h"
#include "SymbolTable.h"

using namespace quorsdk;
using namespace container_test;

namespace {

class CapabilityTest : public BinaryStorageTest {
protected:
    // A registered container over the builder's bytes, its header read.
    std::unique_ptr<BinaryContainer> over(ContainerBuilder &builder)
    {
        std::unique_ptr<BinaryContainer> container = registered(builder.build());
        // The tests run the capability check on the returned container, so its header has to be
        // read by then.
        EXPECT_EQ(container->readHeader(), 0);
        return container;
    }
};

ContainerBuilder withCapabilities(const Bytes &list)
{
    // The one entity is the same for each test, so the capability list is what makes the results
    // differ.
    ContainerBuilder b;
    b.entity(700, kSym_bcRawMedia, "x");
    b.capabilities = list;
    return b;
}

IonValue positionMaps(const IonValue &version) { return capability(ionString("ulxgen.positionMaps"), version); }

}  // namespace

TEST_F(CapabilityTest, DeclaredCapabilitiesAgainstTheDeviceTable)
{
    // A decimal version is cut to its whole part before it is compared: 2.9 counts as 2 and passes
    // against position maps version 2, while 3.0 counts as 3 and fails. Text block 1.9 passes as 1
    // in the same way, where rounding up would refuse it.
    struct Case {
        const char *what;
        std::vector<IonValue> entries;
        // A missing version counts as 0, but a missing key, or a key or version of the wrong type,
        // makes its entry unsupported. One unsupported entry is enough for 18. Values that are not
        // structs are passed over, even a string that looks like a key.
        int result;
    } cases[] = {
        {"position maps 1", {positionMaps(ionInt(1))}, 0},
        {"position maps 2", {positionMaps(ionInt(2))}, 0},
        {"position maps 3", {positionMaps(ionInt(3))}, 18},
        {"position maps 1.9", {positionMaps(ionFloat(1.9))}, 0},
        {"position maps 2.9", {positionMaps(ionFloat(2.9))}, 0},
        {"position maps 3.0", {positionMaps(ionFloat(3.0))}, 18},
        {"text block 1.9", {capability(ionString("ulxgen.textBlock"), ionFloat(1.9))}, 0},
        {"text block 2", {capability(ionString("ulxgen.textBlock"), ionInt(2))}, 18},
        {"pid map 1", {capability(ionString("ulxgen.pidMapWithOffset"), ionInt(1))}, 0},
        {"unknown key, version 0", {capability(ionString("ulxgen.hologram"), ionInt(0))}, 18},
        {"key in another case", {capability(ionString("ULXGEN.textBlock"), ionInt(1))}, 18},
        {"empty list", {}, 0},
        {"no version counts as 0", {positionMaps(IonValue())}, 0},
        {"no key", {capability(IonValue(), ionInt(1))}, 18},
        {"key as a symbol", {capability(ionSymbol(kSym_id), ionInt(1))}, 18},
        {"key as a number", {capability(ionInt(3), ionInt(1))}, 18},
        {"version as a string", {positionMaps(ionString("1"))}, 18},
        {"negative version", {positionMaps(ionInt(-1))}, 18},
        {"all supported", {positionMaps(ionInt(2)), capability(ionString("ulxgen.textBlock"), ionInt(1))}, 0},
        {"second one unsupported", {positionMaps(ionInt(2)), positionMaps(ionInt(3))}, 18},
        {"values that are not structs", {ionInt(1), ionString("ulxgen.hologram")}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContainerBuilder b = withCapabilities(capabilityList(c.entries));
        auto container = over(b);
        EXPECT_EQ(container->checkFormatCapabilities(), c.result);
    }
}

TEST_F(CapabilityTest, ListsThatCannotBeReadGiveFour)
{
    // These fail as a whole, before any entry is compared, hence 4 and not 18.
    struct Case {
        const char *what;
        Bytes list;
    } cases[] = {
        {"a struct", ionDocument(positionMaps(ionInt(1)))},
        {"a cut list", Bytes{0xE0, 0x01, 0x00, 0xEA, 0xB5, 0x21, 0x01}},
        {"only the version marker", Bytes{0xE0, 0x01, 0x00, 0xEA}},
        {"a symbol", ionDocument(ionSymbol(kSym_key))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContainerBuilder b = withCapabilities(c.list);
        auto container = over(b);
        EXPECT_EQ(container->checkFormatCapabilities(), 4);
    }

    ContainerBuilder outside = withCapabilities(capabilityList({positionMaps(ionInt(1))}));
    // The capability itself is supported. Only the length is wrong: 1 << 20 is 1048576 bytes, far
    // more than this small container holds. Reading the header still succeeds, and the check is
    // what reports it.
    outside.infoOverrides[kSym_bcFCapabilitiesLength] = ionInt(1 << 20);
    EXPECT_EQ(over(outside)->checkFormatCapabilities(), 4);
}

TEST_F(CapabilityTest, NoLengthSkipsTheCheck)
{
    ContainerBuilder b;
    b.entity(700, kSym_bcRawMedia, "x");
    // The offset points far outside the container. With a length of 0 it must not be used, or the
    // check would fail.
    b.infoOverrides[kSym_bcFCapabilitiesOffset] = ionInt(123456);
    b.infoOverrides[kSym_bcFCapabilitiesLength] = ionInt(0);
    EXPECT_EQ(over(b)->checkFormatCapabilities(), 0);
}

TEST_F(CapabilityTest, DeviceTable)
{
    // The version in a row is the highest one supported, so lower ones pass as well, down to 0.
    // The empty key has no row and fails even at version 0.
    struct Case {
        const char *key;
        uint32_t version;
        bool supported;
    } cases[] = {
        {"ulxgen.textBlock", 0, true},        {"ulxgen.textBlock", 1, true},
        {"ulxgen.textBlock", 2, false},       {"ulxgen.positionMaps", 2, true},
        {"ulxgen.positionMaps", 3, false},    {"ulxgen.pidMapWithOffset", 1, true},
        {"ulxgen.pidMapWithOffset", 2, false}, {"", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.version));
        EXPECT_EQ(DeviceCapabilityManager::isSupported(FormatCapability(c.key, c.version)), c.supported);
    }
    FormatCapability unusable("ulxgen.textBlock", 0);
    // The same key and version pass in the table above, so the cleared flag alone is what makes
    // this fail.
    unusable.usable = false;
    EXPECT_FALSE(DeviceCapabilityManager::isSupported(unusable));
}

TEST_F(CapabilityTest, ADuplicateDeviceCapabilityKeepsTheFirstVersion)
{
    quorsdk_test::LogCapture log;
    // Version 5 must not replace the existing 1: version 2 would then count as supported here, and
    // other tests in the same process would see the change.
    DeviceCapabilityManager::addCapability("ulxgen.textBlock", 5);
    ASSERT_EQ(log.taken().size(), 1u);
    EXPECT_EQ(log.taken()[0], "ERROR::ERROR: Encountered device capability ulxgen.textBlock multiple times\r");
    EXPECT_FALSE(DeviceCapabilityManager::isSupported(FormatCapability("ulxgen.textBlock", 2)));
}

TEST_F(CapabilityTest, AttachRefusesAContainerThatNeedsMore)
{
    quorsdk_test::LogCapture log;
    // Version 3 is one above what the device has for position maps.
    ContainerBuilder b = withCapabilities(capabilityList({positionMaps(ionInt(3))}));
    std::string path = ContainerBuilder::write(m_dir, "needs-more", b.build());
    EXPECT_EQ(m_storage->attachContainer(path.c_str()), 18);
    ASSERT_EQ(log.taken().size(), 1u);
    EXPECT_EQ(log.taken()[0], "ERROR::Container initialization for [" + path + "] failed! as device has less capability\r");
    // Here 1 means that the container is not attached. The refused container must leave no trace
    // in the storage, so the count is 0 as well.
    EXPECT_EQ(m_storage->isContainerAttached("C1"), 1);
    EXPECT_EQ(m_storage->containerCount(), 0u);
}
