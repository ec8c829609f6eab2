/*
 * Checks which containers are needed for an entity, as worked out from the entity map stored
 * inside an attached container. Most tests build such a map, attach it and query through
 * getEntityDependencies; the later ones fill a ContainerEntityMap directly. The answer comes from
 * a breadth-first walk over the dependencies that the mode selects, listing each container once at
 * the place where it is first met. The order is part of what is checked, so a change to the walk
 * that yields the same set in another order fails here.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BinaryStorage.h"
#include "BinaryStorageFixture.h"
#include "ContainerBuilder.h"
#include "ContainerEntityMap.h"
#include "LogCapture.h"
#include "SymbolTable.h"

using namespace quorsdk;
using namespace container_test;

namespace {

enum : SID { A = 700, B = 701, C = 702, D = 703, E = 704, Nowhere = 799 };

class EntityMapTest : public BinaryStorageTest {
protected:
    // Attaches a container that holds the map entity.
    void attachMap(const Bytes &map, const std::string &containerId = "C1")
    {
        // The map travels as an entity of its own, with id 800, which is none of the ids that the
        // maps talk about. The container ids named inside the map need not belong to attached
        // containers: C2 to C4 are never attached by the tests that list them.
        ContainerBuilder b;
        b.containerId = containerId;
        b.entity(800, kSym_container_entity_map, map);
        std::string path = ContainerBuilder::write(m_dir, containerId, b.build());
        ASSERT_EQ(m_storage->attachContainer(path.c_str()), 0);
    }

    // Checks the result code itself and returns just the texts. A null text becomes "<null>",
    // since a std::string must not be made from a null pointer.
    std::vector<std::string> containersFor(SymbolID entity, int mode, int expectedResult = 0)
    {
        std::vector<ImmutableString> out;
        EXPECT_EQ(m_storage->getEntityDependencies(out, entity, mode), expectedResult);
        std::vector<std::string> texts;
        for (const ImmutableString &s : out) texts.push_back(s.c_str() ? s.c_str() : "<null>");
        return texts;
    }
};

typedef std::vector<std::string> Texts;

}  // namespace

TEST_F(EntityMapTest, ContainersFollowTheDependenciesOfTheMode)
{
    // A needs B, B needs C; A can use E. A and B lie in C1, C in C2, E in C3.
    attachMap(entityMap({{ionString("C1"), {A, B}}, {ionString("C2"), {C}}, {ionString("C3"), {E}}},
                        {{A, {B}, {E}}, {B, {C}, {}}}));
    // Mode 0 follows mandatory dependencies, 1 optional ones, 2 both, and other values none. For A
    // in mode 2 the walk meets A, B, E and then C, because B and E are direct and C is one step
    // further; their containers are C1, C1 again, C3 and C2, which gives C1, C3, C2. An entity
    // that the map does not know gives an empty list and still the result 0.
    struct Case {
        SymbolID entity;
        int mode;
        Texts expected;
    } cases[] = {
        {A, 0, {"C1", "C2"}},       {A, 1, {"C1", "C3"}}, {A, 2, {"C1", "C3", "C2"}}, {A, 3, {"C1"}},
        {A, -1, {"C1"}},            {B, 0, {"C1", "C2"}}, {B, 1, {"C1"}},             {C, 2, {"C2"}},
        {Nowhere, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.entity) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(containersFor(c.entity, c.mode), c.expected);
    }
}

TEST_F(EntityMapTest, AChainOverTwoContainers)
{
    // A needs B, B needs C; A and B lie in C1, C in C2.
    attachMap(entityMap({{ionString("C1"), {A, B}}, {ionString("C2"), {C}}}, {{A, {B}, {}}, {B, {C}, {}}}));
    EXPECT_EQ(containersFor(A, 0), (Texts{"C1", "C2"}));
    // Nothing here is optional, so mode 1 stops at A itself.
    EXPECT_EQ(containersFor(A, 1), (Texts{"C1"}));
    EXPECT_EQ(containersFor(A, 2), (Texts{"C1", "C2"}));
}

TEST_F(EntityMapTest, CyclesEndAndSharedEntitiesCountOnce)
{
    // A <-> B; A -> C -> D and A -> E -> D (a diamond through D).
    attachMap(entityMap({{ionString("C1"), {A}}, {ionString("C2"), {B}}, {ionString("C3"), {C, E}}, {ionString("C4"), {D}}},
                        {{A, {B, C, E}, {}}, {B, {A}, {}}, {C, {D}, {}}, {E, {D}, {}}}));
    // The walk from A meets B, C and E, then D once for both of its parents. From B it meets A
    // first, which is why C2 comes before C1 in the next line.
    EXPECT_EQ(containersFor(A, 0), (Texts{"C1", "C2", "C3", "C4"}));
    EXPECT_EQ(containersFor(B, 0), (Texts{"C2", "C1", "C3", "C4"}));
    EXPECT_EQ(containersFor(E, 0), (Texts{"C3", "C4"}));
}

TEST_F(EntityMapTest, FirstEntriesWin)
{
    // A is listed by two containers; B has two dependency structs.
    attachMap(entityMap({{ionString("C1"), {A}}, {ionString("C2"), {A, B}}, {ionString("C3"), {C}}, {ionString("C4"), {D}}},
                        {{B, {C}, {}}, {B, {D}, {}}}));
    // The second listing of A under C2 is dropped. For B the two structs are not merged: C from
    // the first one counts, and D with its container C4 does not appear.
    EXPECT_EQ(containersFor(A, 0), (Texts{"C1"}));
    EXPECT_EQ(containersFor(B, 0), (Texts{"C2", "C3"}));
}

TEST_F(EntityMapTest, ValuesOfOtherTypesInSymbolListsArePassedOver)
{
    // Of the three values listed for C1 only the symbol A counts; B is written as an integer and
    // so gets no container. Among the dependencies the integer C is passed over too, and the
    // symbol B is followed but adds no container.
    Bytes map = ionDocument(ionStruct(
        {{kSym_container_list,
          ionList({ionStruct({{kSym_id, ionString("C1")}, {kSym_contains, ionList({ionString("x"), ionSymbol(A), ionInt(B)})}})})},
         {kSym_entity_dependencies, ionList({ionStruct({{kSym_id, ionSymbol(A)},
                                                          {kSym_mandatory_dependencies, ionList({ionInt(C), ionSymbol(B)})}})})},
         {kSym_type, ionList({ionInt(1)})}}));
    attachMap(map);
    EXPECT_EQ(containersFor(A, 0), (Texts{"C1"}));
    EXPECT_EQ(containersFor(B, 0), Texts{});
}

TEST_F(EntityMapTest, MapsThatCannotBeReadAreLoggedOnEveryCall)
{
    // In the first three cases one bad entry spoils the whole map: A is listed in each of them,
    // yet no container is returned for it.
    struct Case {
        const char *what;
        Bytes map;
    } cases[] = {
        {"container without id", entityMap({{IonValue(), {A}}}, {})},
        {"container id a number", entityMap({{ionInt(4), {A}}}, {})},
        {"dependency without id", entityMap({{ionString("C1"), {A}}}, {{0, {B}, {}}})},
        {"a list", ionDocument(ionList({ionInt(1)}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new storage for each case, so that the container of the case before is no longer
        // attached.
        m_storage.reset(new BinaryStorage());
        attachMap(c.map);
        // The capture starts after the attach, so it holds just what the two queries log. Two
        // equal lines show that a failed map is not remembered: each query tries to build it
        // again. The code 4 appears in the log, while the caller gets 1.
        quorsdk_test::LogCapture log;
        EXPECT_EQ(containersFor(A, 0, 1), Texts{});
        EXPECT_EQ(containersFor(A, 0, 1), Texts{});
        EXPECT_EQ(log.taken(), (Texts{"WARN::ContainerEntityMap initialization failed! ErrorCode (4)\r",
                                      "WARN::ContainerEntityMap initialization failed! ErrorCode (4)\r"}));
    }
}

TEST_F(EntityMapTest, NoMapEntityGivesOne)
{
    ContainerBuilder b;
    b.entity(A, kSym_bcRawMedia, "x");
    std::string path = ContainerBuilder::write(m_dir, "plain", b.build());
    ASSERT_EQ(m_storage->attachContainer(path.c_str()), 0);
    // The caller gets 1 as with an unreadable map, but here nothing is logged: a container without
    // a map is no fault.
    quorsdk_test::LogCapture log;
    EXPECT_EQ(containersFor(A, 0, 1), Texts{});
    EXPECT_TRUE(log.taken().empty());
}

TEST_F(EntityMapTest, TheMapIsBuiltOnceFromTheContainersAttachedThen)
{
    attachMap(entityMap({{ionString("C1"), {A}}}, {}), "C1");
    EXPECT_EQ(containersFor(A, 0), (Texts{"C1"}));
    // The first query has already built the map, so the one attached now is not taken in. A stays
    // in C1 and does not move to C9, and B remains unknown.
    attachMap(entityMap({{ionString("C9"), {A, B}}}, {}), "C2");
    EXPECT_EQ(containersFor(A, 0), (Texts{"C1"}));
    EXPECT_EQ(containersFor(B, 0), Texts{});
}

TEST_F(EntityMapTest, CreatorResults)
{
    ContainerEntityMapCreator creator(m_storage.get());
    // Input without a struct at its top level gives 4. An empty struct is a valid map that has no
    // entries, and so gives 0.
    struct Case {
        const char *what;
        Bytes bytes;
        int result;
    } cases[] = {
        {"empty", Bytes(), 4},
        {"version marker only", Bytes{0xE0, 0x01, 0x00, 0xEA}, 4},
        {"a symbol", ionDocument(ionSymbol(A)), 4},
        {"an empty struct", ionDocument(ionStruct({})), 0},
        {"a map", entityMap({{ionString("C1"), {A}}}, {{A, {B}, {}}}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SharedPtr<ContainerEntityMap> map;
        SharedPtr<__ISimpleIStream> stream(
            new __SimpleIStream_Buffer(c.bytes.data(), static_cast<int>(c.bytes.size()), true));
        EXPECT_EQ(creator.create(map, stream), c.result);
        // The map pointer is set on success and stays empty on failure.
        EXPECT_EQ(static_cast<bool>(map), c.result == 0);
    }
}

TEST_F(EntityMapTest, DenseGraphsAreWalkedOncePerEntity)
{
    // 60 layers of 4 entities, every entity needing all four of the next layer: a walk that
    // expanded every path would not end. Each layer lies in its own container.
    const int layers = 60;
    const int width = 4;
    ContainerEntityMap map(m_storage.get());
    std::vector<int32_t> expected;
    for (int layer = 0; layer < layers; ++layer) {
        ImmutableString name;
        // The map stores containers by their string table ids. The names are interned in the
        // storage's own table so that getContainersForEntity can turn the ids back into texts.
        m_storage->getStringTable()->internString(name, ("L" + std::to_string(layer)).c_str(), -1);
        expected.push_back(name.id());
        std::vector<SymbolID> next;
        // Entity i of a layer has the id 1000 + layer * 4 + i: layer 0 holds 1000 to 1003, layer 1
        // holds 1004 to 1007. The last layer gets no dependencies, so the ids computed past it are
        // not used.
        for (int i = 0; i < width; ++i) next.push_back(1000 + (layer + 1) * width + i);
        for (int i = 0; i < width; ++i) {
            SymbolID entity = 1000 + layer * width + i;
            map.addEntity(entity, name.id());
            if (layer + 1 < layers) map.setMandatoryDependencies(entity, next);
        }
    }
    std::vector<int32_t> out;
    // Starting at the first entity of layer 0, the walk reaches the layers one after the other, so
    // the containers come out in layer order.
    EXPECT_EQ(map.collectContainerIds(out, 1000, kDependenciesMandatory), 0);
    EXPECT_EQ(out, expected);

    std::vector<ImmutableString> texts;
    // This starts at 1000 + 58 * 4 = 1232, in the last layer but one, so just L58 and L59 can be
    // reached.
    EXPECT_EQ(map.getContainersForEntity(texts, 1000 + (layers - 2) * width, kDependenciesAll), 0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0].c_str(), ("L" + std::to_string(layers - 2)).c_str());
    EXPECT_STREQ(texts[1].c_str(), ("L" + std::to_string(layers - 1)).c_str());
}

namespace {

// The walk that marks an entity when it is taken from the queue, so an entity reached
// twice before its turn is queued and expanded twice.
std::vector<int32_t> revisitingWalk(const std::map<SymbolID, int32_t> &containers,
                                    const std::map<SymbolID, std::vector<SymbolID>> &mandatory,
                                    const std::map<SymbolID, std::vector<SymbolID>> &optional, SymbolID start,
                                    int mode)
{
    std::vector<SymbolID> queue{start};
    std::set<SymbolID> visited;
    // The queue is never shortened, because it also serves as the record of the order for the
    // second half. It is walked by index since push_back may move its elements.
    for (std::size_t position = 0; position < queue.size(); ++position) {
        SymbolID x = queue[position];
        // Marking x before its candidates are looked at keeps a self-dependency from being queued
        // again.
        visited.insert(x);
        std::vector<SymbolID> candidates;
        auto m = mandatory.find(x);
        // Mandatory dependencies go in before optional ones; in mode 2 this decides the order of
        // the containers.
        if ((mode == 0 || mode == 2) && m != mandatory.end())
            candidates.insert(candidates.end(), m->second.begin(), m->second.end());
        auto o = optional.find(x);
        if ((mode == 1 || mode == 2) && o != optional.end())
            candidates.insert(candidates.end(), o->second.begin(), o->second.end());
        for (SymbolID c : candidates)
            if (!visited.count(c)) queue.push_back(c);
    }
    std::vector<int32_t> out;
    std::set<int32_t> seen;
    for (SymbolID e : queue) {
        auto found = containers.find(e);
        // A container counts where it first appears, so entities queued a second time do not
        // change the result. Entities without a container are skipped here, although their
        // dependencies were followed above.
        if (found != containers.end() && seen.insert(found->second).second) out.push_back(found->second);
    }
    return out;
}

}  // namespace

TEST_F(EntityMapTest, WalkingEachEntityOnceKeepsTheOrder)
{
    // Small random graphs with cycles, self-dependencies, repeated ids in one list and
    // entities without a container: the same containers in the same order as the walk
    // that revisits.
    std::mt19937 random(9);
    // The generator has a fixed seed, so each run checks the same 200 graphs and a graph number in
    // a failure message can be reproduced. Adding or reordering calls to random() changes the
    // graphs.
    for (int graph = 0; graph < 200; ++graph) {
        SCOPED_TRACE(graph);
        // Between 2 and 10 entities, few enough that cycles and shared dependencies are frequent.
        const int entities = 2 + static_cast<int>(random() % 9);
        std::map<SymbolID, int32_t> containers;
        std::map<SymbolID, std::vector<SymbolID>> mandatory, optional;
        ContainerEntityMap map(m_storage.get());
        for (int e = 0; e < entities; ++e) {
            SymbolID id = 1000 + e;
            // About one entity in five gets no container, and the others share four container ids,
            // so the walk often meets the same container again.
            if (random() % 5 != 0) {
                int32_t container = 1 + static_cast<int32_t>(random() % 4);
                containers[id] = container;
                map.addEntity(id, container);
            }
            for (auto *kind : {&mandatory, &optional}) {
                std::vector<SymbolID> list;
                for (int n = static_cast<int>(random() % 5); n > 0; --n) list.push_back(1000 + random() % entities);
                // An empty list is left out on both sides, so the map sees an entity with no
                // dependencies set at all.
                if (list.empty()) continue;
                (*kind)[id] = list;
                if (kind == &mandatory) map.setMandatoryDependencies(id, list);
                else map.setOptionalDependencies(id, list);
            }
        }
        // Mode 3 follows no dependencies, so it gives the entity's own container or nothing.
        for (int mode = 0; mode <= 3; ++mode) {
            for (int e = 0; e < entities; ++e) {
                std::vector<int32_t> out;
                EXPECT_EQ(map.collectContainerIds(out, 1000 + e, mode), 0);
                EXPECT_EQ(out, revisitingWalk(containers, mandatory, optional, 1000 + e, mode));
            }
        }
    }
}
