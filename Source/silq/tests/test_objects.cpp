// The authoring model over real SDK books: registration and change marks, containers and
// the container iterator, templates, storylines, resources, auxiliary data and the book's
// construction.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/weak_ptr.hpp>

#include "AuxiliaryData.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "Condition.h"
#include "IDigitalBook.h"
#include "ObjectFactory.h"
#include "ObjectManager.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SDKLog.h"
#include "SilqBookContent.h"
#include "SilqContainer.h"
#include "SilqDigitalBook.h"
#include "SilqStoryline.h"
#include "StoryLine.h"
#include "Structure.h"
#include "SymbolTable.h"
#include "TestTempDir.h"

using namespace silq;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace {

// A container of another implementation.
struct ForeignContainer : ISilqContainer {
    // The methods report success, so when addChild or addContainer refuses this object, the
    // refusal cannot come from an error reported here.
    Error getType(int32_t &) override { return kError_Success; }
    Error setProperty(int32_t, const PropertyValue &, bool) override { return kError_Success; }
    Error getProperty(int32_t, PropertyValue &, bool *) override { return kError_Success; }
    Error addChild(const SharedPtr<ISilqContainer> &) override { return kError_Success; }
    Error setLayout(const PropertyValue &) override { return kError_Success; }
    Error getLayout(PropertyValue &) override { return kError_Success; }
    // With no SDK object behind it, there is no structure that a parent could append.
    SharedPtr<quorsdk::IUlxObject> getUlxObject() override { return nullptr; }
};

// Gives each test a fresh SDK book in its own temporary directory and a SilqDigitalBook over it.
// The helpers build SDK objects that belong to that book but are not yet registered in it, so a
// test that needs a lookup by name must register the object itself.
class SilqTest : public testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        // A fatal failure here returns before the wrapper is made and googletest skips the test
        // body. TearDown still runs, and resetting the empty pointers does nothing.
        ASSERT_EQ(0, quorsdk::BookFactory::openWithStorage(sdk, book_test::bookDatabase(dir)));
        book.reset(new SilqDigitalBook(sdk));
    }
    void TearDown() override
    {
        // The wrapper goes first, then the fixture's reference to the SDK book, and only then is
        // the factory terminated. Without these resets the members would live until the fixture's
        // destructor, which runs after TearDown.
        book.reset();
        sdk.reset();
        quorsdk::BookFactory::terminate();
    }

    // Adding a name again gives the same id, so tests can call this a second time with "story1" to
    // get the value to compare against.
    quorsdk::SymbolID symbol(const char *name) { return sdk->getSymbolTable()->addSymbol(name, -1); }
    // Type 0 leaves kSym_type unset, which is how the tests get a structure without a type.
    SharedPtr<quorsdk::IStructure> structure(quorsdk::SymbolID type = 0)
    {
        SharedPtr<quorsdk::IStructure> out(new quorsdk::Structure(sdk.get(), 0));
        if (type != 0) out->getPropertyList()->setProperty(quorsdk::kSym_type, PropertyValue::initSymbol(type), false);
        return out;
    }
    // The wrapper gets the book as a plain pointer. Containers made here are locals of a test
    // body, so they are gone before TearDown resets the book.
    SharedPtr<SilqContainer> container(quorsdk::SymbolID type = quorsdk::kSym_container)
    {
        return SharedPtr<SilqContainer>(new SilqContainer(book.get(), structure(type)));
    }
    SharedPtr<quorsdk::IStoryLine> storyLine(const char *name)
    {
        return SharedPtr<quorsdk::IStoryLine>(new quorsdk::StoryLine(sdk.get(), symbol(name)));
    }
    SharedPtr<quorsdk::IResource> resource()
    {
        SharedPtr<quorsdk::IObjectFactory> factory;
        // ASSERT macros need a function that returns void, so failures in this helper are recorded
        // with EXPECT and the helper goes on.
        EXPECT_EQ(0, sdk->getObjectFactory(factory));
        SharedPtr<quorsdk::IResource> out;
        // createResource is called on the concrete factory class. The static_cast is unchecked, so
        // the book's factory has to be an ObjectFactory.
        EXPECT_EQ(0, static_cast<quorsdk::ObjectFactory *>(factory.get())->createResource(out));
        return out;
    }
    std::string text(const PropertyValue &value)
    {
        quorsdk::ImmutableString s = value.getString(sdk->getStringTable());
        // Copies by length, so a zero byte inside the string would not cut it short.
        return std::string(s.c_str(), s.length());
    }

    // Declared before the books, so it is destroyed after them: the directory that holds the
    // database outlasts both pointers.
    folimor_test::TempDir dir{"silq"};
    SharedPtr<quorsdk::IDigitalBook> sdk;
    SharedPtr<SilqDigitalBook> book;
};

}  // namespace

TEST_F(SilqTest, RegisterMeEntersTheBookAndMarksTheObjectDirty)
{
    SharedPtr<quorsdk::IStoryLine> story = storyLine("story1");
    SilqStoryline wrapper(book.get(), story);
    ISilqObject &object = wrapper;
    EXPECT_EQ(kError_Success, object.registerMe());
    SharedPtr<quorsdk::ObjectManager> manager;
    ASSERT_EQ(0, sdk->getObjectManager(manager));
    SharedPtr<quorsdk::IUlxObject> found;
    ASSERT_EQ(0, manager->findObject(symbol("story1"), found));
    // The manager returns the general object interface. The cast brings it back to IStoryLine, so
    // that the two addresses can be compared as the same type.
    EXPECT_EQ(story.get(), dynamic_cast<quorsdk::IStoryLine *>(found.get()));
    // Nothing has called markAsDirty yet, so the mark comes from registerMe itself.
    EXPECT_TRUE(story->isDirty());

    // Clears the mark left by registration, otherwise the next check would pass without
    // markAsDirty doing anything. Marking twice must still leave the object dirty and not deleted.
    story->resetState();
    object.markAsDirty();
    object.markAsDirty();
    EXPECT_TRUE(story->isDirty());
    EXPECT_FALSE(story->isDeleted());

    // A wrapper without an object refuses instead of failing on it.
    SilqStoryline empty(book.get(), nullptr);
    EXPECT_EQ(kError_RegisterFailed, empty.registerMe());
    // There is no result to check; the call only has to return although there is no object to
    // mark.
    empty.markAsDirty();
}

// Opens a second book in text form next to the fixture's one. Registration there is refused, and
// the storyline stays unmarked, so the dirty mark follows only a registration that succeeded.
TEST_F(SilqTest, RegisterMeFailsInATextFormBook)
{
    SharedPtr<quorsdk::IDigitalBook> text;
    ASSERT_EQ(0, quorsdk::BookFactory::openTextBook(book_test::textBook(dir, "").c_str(), text));
    SharedPtr<quorsdk::IStoryLine> story(
        new quorsdk::StoryLine(text.get(), text->getSymbolTable()->addSymbol("story1", -1)));
    SilqDigitalBook textBook(text);
    SilqStoryline wrapper(&textBook, story);
    EXPECT_EQ(kError_RegisterFailed, wrapper.registerMe());
    EXPECT_FALSE(story->isDirty());
}

TEST_F(SilqTest, ReleasingAWrapperThroughItsInterfaceReleasesTheSdkObject)
{
    SharedPtr<quorsdk::IStoryLine> story = storyLine("story1");
    SharedPtr<quorsdk::IStructure> box = structure(quorsdk::kSym_image);
    SharedPtr<quorsdk::IResource> image = resource();
    // Weak pointers watch the SDK objects without owning them, so they expire exactly when the
    // last owner lets go.
    boost::weak_ptr<quorsdk::IStoryLine> storyWatch = story;
    boost::weak_ptr<quorsdk::IStructure> boxWatch = box;
    boost::weak_ptr<quorsdk::IResource> imageWatch = image;
    SharedPtr<ISilqObject> objects[] = {SharedPtr<ISilqStoryline>(new SilqStoryline(book.get(), story)),
                                        SharedPtr<ISilqImageContainer>(new SilqImageContainer(book.get(), box)),
                                        SharedPtr<ISilqResource>(new SilqResource(book.get(), image))};
    // Drops the test's own references. From here the wrappers must be what keeps the three SDK
    // objects alive.
    story.reset();
    box.reset();
    image.reset();
    // The structure is still reachable although the test no longer owns it, which shows that the
    // wrapper shares ownership. Both sides are compared as IUlxObject addresses.
    EXPECT_EQ(objects[1]->getUlxObject().get(), dynamic_cast<quorsdk::IUlxObject *>(boxWatch.lock().get()));
    for (SharedPtr<ISilqObject> &object : objects) object.reset();
    EXPECT_TRUE(storyWatch.expired());
    EXPECT_TRUE(boxWatch.expired());
    EXPECT_TRUE(imageWatch.expired());
}

TEST_F(SilqTest, ContainerTypeLayoutAndProperties)
{
    SilqContainer untyped(book.get(), structure());
    // 77 is a marker: a getType that fails must leave the caller's value alone, while the later
    // call that succeeds overwrites it.
    int32_t type = 77;
    EXPECT_EQ(kError_Failed, untyped.getType(type));
    EXPECT_EQ(77, type);
    SharedPtr<SilqContainer> box = container();
    EXPECT_EQ(kError_Success, box->getType(type));
    EXPECT_EQ(quorsdk::kSym_container, type);

    PropertyValue layout;
    // A layout has to be a symbol. The integer 5 is refused and not stored, so the read that
    // follows succeeds with an unset value.
    EXPECT_EQ(kError_Failed, box->setLayout(PropertyValue::setInteger(5, quorsdk::kUnitNone)));
    EXPECT_EQ(kError_Success, box->getLayout(layout));
    EXPECT_TRUE(layout.isUnset());
    EXPECT_EQ(kError_Success, box->setLayout(PropertyValue::initSymbol(323)));
    EXPECT_EQ(kError_Success, box->getLayout(layout));
    EXPECT_EQ(PropertyValue::initSymbol(323), layout);

    // Absent properties read as unset; a structure without a list refuses both ways.
    PropertyValue width;
    EXPECT_EQ(kError_Success, box->getProperty(quorsdk::kSym_width, width));
    EXPECT_TRUE(width.isUnset());
    SharedPtr<quorsdk::IStructure> bare = structure();
    // getPropertyList gives access to the structure's own pointer, so this reset removes the list
    // from the structure and not just from a local copy.
    bare->getPropertyList().reset();
    SilqContainer listless(book.get(), bare);
    EXPECT_EQ(kError_Failed, listless.setProperty(quorsdk::kSym_width, PropertyValue::setInteger(3, 0), true));
    EXPECT_EQ(kError_Failed, listless.getProperty(quorsdk::kSym_width, width));
    EXPECT_EQ(kError_Failed, listless.getType(type));
}

// A child must be a SilqContainer or a class derived from it, and may not already hold the parent
// at any depth. Children are appended in call order, and the parent's structure refers to the
// child's own structure, not to a copy.
TEST_F(SilqTest, AddChildAppendsOnlyContainersThatKeepTheTreeAcyclic)
{
    SharedPtr<SilqContainer> parent = container();
    SharedPtr<SilqContainer> first = container();
    SharedPtr<SilqContainer> second(new SilqImageContainer(book.get(), structure(quorsdk::kSym_image)));
    EXPECT_EQ(kError_Failed, parent->addChild(SharedPtr<ISilqContainer>(new ForeignContainer())));
    EXPECT_EQ(kError_Failed, parent->addChild(nullptr));
    // Neither refusal may leave a partial entry behind.
    EXPECT_TRUE(parent->getStructure()->getChildren().empty());
    EXPECT_EQ(kError_Success, parent->addChild(first));
    EXPECT_EQ(kError_Success, parent->addChild(second));
    ASSERT_EQ(2u, parent->getStructure()->getChildren().size());
    EXPECT_EQ(first->getStructure(), parent->getStructure()->getChildren()[0]);
    EXPECT_EQ(second->getStructure(), parent->getStructure()->getChildren()[1]);

    // Itself, or a subtree that holds it, would make the tree cyclic.
    EXPECT_EQ(kError_Failed, parent->addChild(parent));
    // The parent already holds second, so adding the parent below it would close a loop of two.
    EXPECT_EQ(kError_Failed, second->addChild(parent));
    SharedPtr<SilqContainer> top = container();
    ASSERT_EQ(kError_Success, top->addChild(parent));
    // The chain is now top, parent, second. Refusing top below second needs a search deeper than
    // the direct children: second is two levels down.
    EXPECT_EQ(kError_Failed, second->addChild(top));
    EXPECT_TRUE(second->getStructure()->getChildren().empty());
    // A shared subtree is no cycle.
    EXPECT_EQ(kError_Success, top->addChild(first));
}

TEST_F(SilqTest, ImageContainerRefusesWithoutListOrName)
{
    SharedPtr<quorsdk::IStructure> bare = structure();
    bare->getPropertyList().reset();
    SilqImageContainer listless(book.get(), bare);
    // This resource is never registered. setImage needs only its name, so it still succeeds
    // further down.
    SharedPtr<ISilqResource> image(new SilqResource(book.get(), resource()));
    EXPECT_EQ(kError_Failed, listless.setImage(image));

    SilqImageContainer box(book.get(), structure(quorsdk::kSym_image));
    SharedPtr<ISilqResource> out;
    EXPECT_EQ(kError_Failed, box.getImage(out));
    // A stored name of symbol 0 counts as no name: the property is present, yet getImage fails as
    // it did when it was absent.
    EXPECT_EQ(kError_Success, box.setProperty(quorsdk::kSym_resource_name, PropertyValue::initSymbol(0), true));
    EXPECT_EQ(kError_Failed, box.getImage(out));
    // The container keeps the image as a symbol in kSym_resource_name, replacing the 0 set above,
    // and not as a pointer to the wrapper.
    EXPECT_EQ(kError_Success, box.setImage(image));
    PropertyValue name;
    EXPECT_EQ(kError_Success, box.getProperty(quorsdk::kSym_resource_name, name));
    EXPECT_EQ(PropertyValue::initSymbol(image->getName()), name);
    EXPECT_NE(0, image->getName());
    EXPECT_EQ(kError_Failed, box.setImage(nullptr));
}

TEST_F(SilqTest, ImageContainerShowsTheResourceItWasGiven)
{
    SharedPtr<quorsdk::IResource> sdkResource = resource();
    // getImage looks the stored name up in the book, so the resource must be registered for the
    // round trip to work.
    ASSERT_EQ(0, sdkResource->registerObject());
    SharedPtr<ISilqResource> image(new SilqResource(book.get(), sdkResource));
    SharedPtr<ISilqImageContainer> box(new SilqImageContainer(book.get(), structure(quorsdk::kSym_image)));
    ASSERT_EQ(kError_Success, box->setImage(image));
    SharedPtr<ISilqResource> shown;
    ASSERT_EQ(kError_Success, box->getImage(shown));
    ASSERT_TRUE(shown);
    EXPECT_EQ(image->getName(), shown->getName());
    // The wrapper returned may be another one, but it must stand for the same SDK resource.
    EXPECT_EQ(sdkResource, shown->getUlxObject());

    // A name the book does not know gives nothing.
    SharedPtr<ISilqResource> unknown(new SilqResource(book.get(), resource()));
    // setImage does not check that the book knows the name. The failure appears only when getImage
    // tries to resolve it.
    ASSERT_EQ(kError_Success, box->setImage(unknown));
    SharedPtr<ISilqResource> none;
    EXPECT_EQ(kError_Failed, box->getImage(none));
    EXPECT_FALSE(none);
}

TEST_F(SilqTest, IteratorWrapsEachStructureByItsType)
{
    SharedPtr<quorsdk::IStoryLine> story = storyLine("story1");
    SharedPtr<quorsdk::IStructure> root = story->getStructure();
    // Builds four children: text at index 0, a container at 1, an image at 2 and an untyped
    // structure at 3. Only the two in the middle have a wrapper, so the walk meets both kinds of
    // empty result.
    for (quorsdk::SymbolID type : {quorsdk::SymbolID(quorsdk::kSym_text), quorsdk::SymbolID(quorsdk::kSym_container), quorsdk::SymbolID(quorsdk::kSym_image), quorsdk::SymbolID(0)})
        root->appendChild(structure(type));
    SharedPtr<ISilqStoryline> storyline(new SilqStoryline(book.get(), story));
    SilqContainerIterator walk(storyline);

    EXPECT_FALSE(walk.isAtEnd());
    // The text structure gives no wrapper, yet the walk is not at its end. A loop must therefore
    // stop on isAtEnd and not on an empty getCurrent.
    EXPECT_FALSE(walk.getCurrent());
    EXPECT_EQ(kError_Success, walk.next());
    SharedPtr<ISilqContainer> current = walk.getCurrent();
    ASSERT_TRUE(current);
    EXPECT_TRUE(dynamic_cast<SilqContainer *>(current.get()));
    EXPECT_FALSE(dynamic_cast<ISilqImageContainer *>(current.get()));
    EXPECT_EQ(root->getChildren()[1], current->getUlxObject());
    // getCurrent makes a new wrapper for each call, so wrappers cannot be compared to tell whether
    // two results are the same container; their SDK objects can.
    EXPECT_NE(current, walk.getCurrent());
    EXPECT_EQ(kError_Success, walk.next());
    EXPECT_TRUE(dynamic_cast<SilqImageContainer *>(walk.getCurrent().get()));
    EXPECT_EQ(kError_Success, walk.next());
    EXPECT_FALSE(walk.getCurrent());
    // Stepping from index 3 past the last child still reports success. Only a further call, made
    // when the walk is already at its end, returns kError_AtEnd.
    EXPECT_EQ(kError_Success, walk.next());
    EXPECT_TRUE(walk.isAtEnd());
    EXPECT_FALSE(walk.getCurrent());
    EXPECT_EQ(kError_AtEnd, walk.next());

    // Over the children of one container.
    SharedPtr<quorsdk::IStructure> parent = root->getChildren()[1];
    parent->appendChild(structure(quorsdk::kSym_image));
    // The iterator is given the address of the parent's child list, so that list has to outlive
    // the walk. The walk starts on the first child, without a call to next.
    SilqContainerIterator children(storyline, &parent->getChildren(), parent);
    EXPECT_TRUE(dynamic_cast<SilqImageContainer *>(children.getCurrent().get()));
    EXPECT_EQ(kError_Success, children.next());
    EXPECT_TRUE(children.isAtEnd());

    // A storyline of another kind, or none, walks nothing.
    SilqContainerIterator none(nullptr);
    EXPECT_TRUE(none.isAtEnd());
    EXPECT_FALSE(none.getCurrent());
    EXPECT_EQ(kError_AtEnd, none.next());
}

TEST_F(SilqTest, StorylineAppendsContainersInOrder)
{
    SharedPtr<ISilqStoryline> storyline(new SilqStoryline(book.get(), storyLine("story1")));
    SharedPtr<SilqContainer> first = container();
    SharedPtr<SilqContainer> second = container(quorsdk::kSym_image);
    EXPECT_EQ(kError_Success, storyline->addContainer(first));
    EXPECT_EQ(kError_Success, storyline->addContainer(second));
    // The foreign container is refused, and the walk below shows that it left no third entry.
    EXPECT_EQ(kError_Failed, storyline->addContainer(SharedPtr<ISilqContainer>(new ForeignContainer())));
    SharedPtr<quorsdk::__StructureIterator> walk = storyline->createIterator(storyline);
    ASSERT_TRUE(walk);
    // Comparing structures and not wrappers shows that the storyline holds the very objects it was
    // given, in the order they were added.
    EXPECT_EQ(first->getStructure(), walk->getCurrentStructure());
    walk->nextStructure();
    EXPECT_EQ(second->getStructure(), walk->getCurrentStructure());
    walk->nextStructure();
    EXPECT_TRUE(walk->isAtEnd());

    // Without an SDK storyline there is no structure to walk or append to, so even a valid
    // container is refused.
    SilqStoryline empty(book.get(), nullptr);
    EXPECT_FALSE(empty.getStructure());
    EXPECT_FALSE(empty.createIterator(storyline));
    EXPECT_EQ(kError_Failed, empty.addContainer(first));
}

TEST_F(SilqTest, TemplateStorylineLookupAndCondition)
{
    SharedPtr<quorsdk::IConditionalLayout> layout(new quorsdk::LayoutImpl(sdk.get()));
    SilqTemplate page(book.get(), layout);
    SharedPtr<ISilqStoryline> found;
    // A template that names no storyline is not an error: the call succeeds and leaves the result
    // empty.
    EXPECT_EQ(kError_Success, page.getStoryline(found));
    EXPECT_FALSE(found);

    // A registered storyline is found by name once story_name names it.
    SharedPtr<ISilqStoryline> storyline(new SilqStoryline(book.get(), storyLine("story1")));
    // The template stores only the storyline's name, so getStoryline can resolve it only if the
    // storyline is in the book.
    ASSERT_EQ(kError_Success, storyline->registerMe());
    EXPECT_EQ(kError_NoLayout, page.setStoryline(nullptr));
    EXPECT_EQ(kError_Success, page.setStoryline(storyline));
    EXPECT_EQ(PropertyValue::initSymbol(symbol("story1")), page.peekProperties()->getProperty(quorsdk::kSym_story_name));
    // The refused null must not clear the name set before, which the next check reads back.
    EXPECT_EQ(kError_NoLayout, page.setStoryline(nullptr));
    EXPECT_EQ(PropertyValue::initSymbol(symbol("story1")), page.getProperties()->getProperty(quorsdk::kSym_story_name));
    EXPECT_EQ(kError_Success, page.getStoryline(found));
    ASSERT_TRUE(found);
    EXPECT_EQ(storyline->getUlxObject(), found->getUlxObject());
    SharedPtr<ISilqStoryline> again;
    page.getStoryline(again);
    // Asking twice gives the same wrapper, unlike the container iterator, which makes a new one
    // each time.
    EXPECT_EQ(found, again);

    PropertyValue operand = PropertyValue::initSymbol(symbol("portrait"));
    // The operand is not stored as it stands. It is wrapped in a condition value whose operand
    // list has this one entry.
    EXPECT_EQ(kError_Success, page.setCondition(operand));
    PropertyValue condition = page.getProperties()->getProperty(quorsdk::kSym_condition);
    ASSERT_TRUE(condition.isCondition());
    quorsdk::ConditionVector *operands = condition.getCondition()->getOperands();
    ASSERT_TRUE(operands);
    ASSERT_EQ(1u, operands->size());
    EXPECT_EQ(operand, (*operands)[0]->getValue());
}

TEST_F(SilqTest, TemplateWithoutLayoutOrListRefusesWithoutFailing)
{
    SharedPtr<ISilqStoryline> storyline(new SilqStoryline(book.get(), storyLine("story1")));
    SharedPtr<quorsdk::IConditionalLayout> layout(new quorsdk::LayoutImpl(sdk.get()));
    // The list is removed before the template is built, so the template has a layout but nowhere
    // to store properties.
    layout->getStructure()->getPropertyList().reset();
    SilqTemplate listless(book.get(), layout);
    EXPECT_EQ(nullptr, listless.peekProperties());
    EXPECT_EQ(kError_NoLayout, listless.setStoryline(storyline));

    SilqTemplate none(book.get(), nullptr);
    SharedPtr<ISilqStoryline> found;
    // Even with no layout at all, reading the storyline succeeds with an empty result, while the
    // setters refuse.
    EXPECT_EQ(kError_Success, none.getStoryline(found));
    EXPECT_FALSE(found);
    EXPECT_EQ(kError_NoLayout, none.setStoryline(storyline));
    // The error differs from that of setStoryline: a missing layout gives kError_Failed here and
    // kError_NoLayout there.
    EXPECT_EQ(kError_Failed, none.setCondition(PropertyValue::makeTrue()));
    EXPECT_FALSE(none.getProperties());
    EXPECT_EQ(nullptr, none.peekProperties());
}

TEST_F(SilqTest, ResourcePropertiesAndLocation)
{
    SharedPtr<quorsdk::IResource> sdkResource = resource();
    SilqResource image(book.get(), sdkResource);
    // Starts as true so that the check below proves the call clears the value. Unlike a container,
    // a resource reports an absent property as kError_PropertyNotSet and not as success.
    PropertyValue value = PropertyValue::makeTrue();
    EXPECT_EQ(kError_PropertyNotSet, image.getProperty(quorsdk::kSym_width, value));
    EXPECT_TRUE(value.isUnset());
    EXPECT_EQ(kError_Success, image.setProperty(quorsdk::kSym_width, PropertyValue::setInteger(40, 0)));
    EXPECT_EQ(kError_Success, image.getProperty(quorsdk::kSym_width, value));
    EXPECT_EQ(40, value.getInt());

    quorsdk::SymbolID auxiliary = symbol("pdf-ad");
    // One call writes two properties: the path as a string in kSym_location and the symbol in
    // kSym_auxiliary_data. The SDK resource's getLocation then returns the same path.
    EXPECT_EQ(kError_Success, image.setLocation("/p/a.pdf", auxiliary));
    EXPECT_EQ(kError_Success, image.getProperty(quorsdk::kSym_location, value));
    ASSERT_TRUE(value.isString());
    EXPECT_EQ("/p/a.pdf", text(value));
    EXPECT_EQ(kError_Success, image.getProperty(quorsdk::kSym_auxiliary_data, value));
    EXPECT_EQ(PropertyValue::initSymbol(auxiliary), value);
    EXPECT_STREQ("/p/a.pdf", sdkResource->getLocation());
    EXPECT_EQ(kError_Failed, image.setLocation(nullptr, auxiliary));

    SharedPtr<quorsdk::__PropertyList> list;
    EXPECT_EQ(kError_Success, image.getPropertyList(list));
    // The caller gets the SDK resource's own list, so changes made through it reach the resource.
    EXPECT_EQ(sdkResource->getPropertyList(), list);
    quorsdk::SymbolID name = 0;
    sdkResource->getResourceName(name);
    EXPECT_EQ(name, image.getName());

    // A resource built without a property list: reads fail, and its name is reported as 0.
    SilqResource listless(book.get(), SharedPtr<quorsdk::IResource>(new quorsdk::Resource(nullptr, sdk.get())));
    EXPECT_EQ(kError_Failed, listless.getProperty(quorsdk::kSym_width, value));
    EXPECT_EQ(kError_Failed, listless.getPropertyList(list));
    EXPECT_EQ(0, listless.getName());
}

TEST_F(SilqTest, AuxiliaryDataTextAndId)
{
    SharedPtr<quorsdk::AuxiliaryData> sdkData(new quorsdk::AuxiliaryData(sdk.get(), 0));
    sdkData->setId(SharedPtr<quorsdk::IUlxId>(new quorsdk::UlxIdBase(symbol("data1"), sdk.get())));
    SilqAuxiliaryData data(book.get(), sdkData);
    EXPECT_EQ(kError_Success, data.setProperty("blob", PropertyValue::makeBlob("abc", 3)));
    // The length of 3 is given explicitly because the bytes are a, zero, b. Reading up to the
    // first zero would return only "a", so the text must come back by length.
    EXPECT_EQ(kError_Success, data.setProperty("zero", PropertyValue::makeBlob("a\0b", 3)));
    EXPECT_EQ(kError_Success, data.setProperty("number", PropertyValue::setInteger(7, 0)));
    EXPECT_EQ(kError_Success,
              data.setProperty("string", PropertyValue::makeString(sdk->getStringTable(), "words", -1)));

    std::string out;
    EXPECT_EQ(kError_Success, data.getString("blob", out));
    EXPECT_EQ("abc", out);
    EXPECT_EQ(kError_Success, data.getString("zero", out));
    EXPECT_EQ(std::string("a\0b", 3), out);
    EXPECT_EQ(kError_Success, data.getString("string", out));
    EXPECT_EQ("words", out);
    // A marker for the two failing reads. A value of the wrong type gives kError_InvalidArgument
    // and an absent key gives kError_Failed, and neither touches the output.
    out = "kept";
    EXPECT_EQ(kError_InvalidArgument, data.getString("number", out));
    EXPECT_EQ("kept", out);
    EXPECT_EQ(kError_Failed, data.getString("missing", out));
    EXPECT_EQ("kept", out);

    PropertyValue value;
    EXPECT_EQ(kError_Success, data.getProperty("number", value));
    EXPECT_EQ(7, value.getInt());
    EXPECT_EQ(kError_Failed, data.getProperty("missing", value));
    int32_t id = 0;
    EXPECT_EQ(kError_Success, data.getId(id));
    EXPECT_EQ(symbol("data1"), id);

    SilqAuxiliaryData empty(book.get(), nullptr);
    EXPECT_EQ(kError_Failed, empty.getId(id));
    EXPECT_EQ(kError_Failed, empty.setProperty("k", value));
}

TEST_F(SilqTest, BookOverAFreshDatabase)
{
    EXPECT_TRUE(book->isValid());
    EXPECT_EQ(1u, book->getReadingOrderCount());
    EXPECT_EQ(sdk, book->getBook());
    SharedPtr<ISilqReadingOrder> order;
    EXPECT_EQ(kError_Success, book->getReadingOrder(order, 0));
    ASSERT_TRUE(order);
    EXPECT_EQ(0, order->getSectionCount());
    SharedPtr<ISilqBookContent> first, second;
    EXPECT_EQ(kError_Success, book->getBookContent(first));
    EXPECT_EQ(kError_Success, book->getBookContent(second));
    ASSERT_TRUE(first);
    // Content wrappers are made anew for each call, so two of them differ although they serve the
    // same book.
    EXPECT_NE(first, second);

    // Auxiliary data registered in the book is found through the content.
    SharedPtr<quorsdk::AuxiliaryData> sdkData(new quorsdk::AuxiliaryData(sdk.get(), 0));
    sdkData->setId(SharedPtr<quorsdk::IUlxId>(new quorsdk::UlxIdBase(symbol("data1"), sdk.get())));
    // Registered directly on the SDK object, without a wrapper, so the lookup below has to go
    // through the book and build its own wrapper.
    ASSERT_EQ(0, sdkData->registerObject());
    SharedPtr<ISilqAuxiliaryData> data;
    EXPECT_EQ(kError_Success, first->getAuxiliaryData(symbol("data1"), data));
    ASSERT_TRUE(data);
    EXPECT_EQ(sdkData, data->getUlxObject());
    // Id 0 names no object, so both lookups refuse it.
    EXPECT_EQ(kError_Failed, first->getAuxiliaryData(0, data));
    SharedPtr<ISilqResource> none;
    EXPECT_EQ(kError_Failed, first->getResource(0, none));
    EXPECT_FALSE(none);
    std::vector<std::string> ids;
    EXPECT_EQ(kError_Success, first->listObjectIds(quorsdk::kSym_auxiliary_data, ids));

    // The context holds a default action: operations run at once and are not kept.
    SharedPtr<tomecore::IExecutionContext> context = book->getContext();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->getAction());
    EXPECT_FALSE(context->getAction()->isUndoable());
}

TEST_F(SilqTest, BookWithoutSdkBookIsInvalidAndAnswersEmpty)
{
    SilqDigitalBook invalid(nullptr);
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(0u, invalid.getReadingOrderCount());
    // Starts filled so that the check below proves a failed getReadingOrder empties the caller's
    // pointer.
    SharedPtr<ISilqReadingOrder> order(new SilqReadingOrder(&invalid, nullptr));
    EXPECT_EQ(kError_Failed, invalid.getReadingOrder(order, 0));
    EXPECT_FALSE(order);
    SharedPtr<ISilqBookContent> content;
    EXPECT_EQ(kError_Failed, invalid.getBookContent(content));
    EXPECT_FALSE(content);
    EXPECT_TRUE(invalid.getContext());

    std::string text = "kept";
    int32_t id = 5;
    EXPECT_EQ(kError_InvalidArgument, invalid.getSymbolId(id, ""));
    EXPECT_EQ(kError_Failed, invalid.getSymbolId(id, "name"));
    // The argument is checked before the book: id 0 gives kError_InvalidArgument, while the
    // plausible id 3 gets as far as the missing book and gives kError_Book.
    EXPECT_EQ(kError_InvalidArgument, invalid.getSymbolName(0, text));
    EXPECT_EQ(kError_Book, invalid.getSymbolName(3, text));
    EXPECT_EQ(kError_InvalidArgument, invalid.getString(0, text));
    EXPECT_EQ(kError_Book, invalid.getString(3, text));
    EXPECT_EQ(kError_Book, invalid.getStringId("x", id));
    // None of the failing calls above may have written to the output text.
    EXPECT_EQ("kept", text);
}

TEST_F(SilqTest, BookSymbolsAndStrings)
{
    int32_t id = 0;
    // An unknown name is added to the symbol table, so the call succeeds with a new id, and asking
    // again returns that same id.
    EXPECT_EQ(kError_Success, book->getSymbolId(id, "brand_new_symbol"));
    EXPECT_NE(0, id);
    std::string text;
    EXPECT_EQ(kError_Success, book->getSymbolName(id, text));
    EXPECT_EQ("brand_new_symbol", text);
    int32_t again = 0;
    EXPECT_EQ(kError_Success, book->getSymbolId(again, "brand_new_symbol"));
    EXPECT_EQ(id, again);

    // Strings behave differently from symbols: looking one up does not add it. The call fails and
    // sets the id, nonzero until now, to 0.
    EXPECT_EQ(kError_InvalidArgument, book->getStringId("not in the table", id));
    EXPECT_EQ(0, id);
    PropertyValue interned = PropertyValue::makeString(sdk->getStringTable(), "in the table", -1);
    EXPECT_EQ(kError_Success, book->getStringId("in the table", id));
    // The payload of a string value is its id in the string table, which is what getStringId must
    // find.
    EXPECT_EQ(interned.getPayload(), id);
    EXPECT_EQ(kError_Success, book->getString(id, text));
    EXPECT_EQ("in the table", text);
    // An id with no entry gives kError_NoText, while 0 is refused as an argument.
    EXPECT_EQ(kError_NoText, book->getString(999999, text));
    EXPECT_EQ(kError_InvalidArgument, book->getString(0, text));
}

namespace {

// The log sink is a plain function with no place for a context argument, so its records go into a
// global. The test clears it before use.
std::vector<std::string> gAsserts;

void recordAssert(int flags, const char *file, int, const char *format, va_list args)
{
    char text[256];
    // Writes at most 255 characters and the closing zero, so a longer message is cut short and
    // does not overrun the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    gAsserts.push_back(std::to_string(flags) + "|" + file + "|" + text);
}

}  // namespace

TEST_F(SilqTest, BrokenPreconditionsAreLoggedAndWorkGoesOn)
{
    gAsserts.clear();
    // The sink is global to the SDK, so the previous one is kept and put back. No ASSERT stands in
    // between, which could return early and leave the recorder installed.
    quorsdk::SdkLogSink previous = quorsdk::setSdkLogSink(recordAssert);
    // Both arguments are null, and each check logs its own entry, book before template.
    // Construction goes on after the first one.
    SilqTemplate page(nullptr, nullptr);
    SilqContainer box(book.get(), nullptr);
    SilqStoryline empty(book.get(), nullptr);
    empty.getStructure();
    quorsdk::setSdkLogSink(previous);
    const std::vector<std::string> expected = {
        "1|..\\..\\Source\\silq\\SilqTemplate|book != NULL",
        "1|..\\..\\Source\\silq\\SilqTemplate|tmplt != NULL",
        "1|..\\..\\Source\\silq\\SilqContainer|structure != NULL",
        "1|..\\..\\Source\\silq\\SilqStoryline|fStoryLine != NULL",
    };
    // The whole vector is compared, so the order, the exact file text and the absence of extra
    // entries count as well as the messages.
    EXPECT_EQ(expected, gAsserts);
}
