// Installing fakes over the default services, and putting the previous set back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/Services.h"
#include "services/testing/FakeServices.h"

namespace {

TEST(Services, DefaultsAreInstalledAndComplete)
{
    const quor::Services &s = quor::services();
    EXPECT_EQ(s.sdk, quor::defaultServices().sdk);
    for (const void *p : {(const void *)s.sdk, (const void *)s.containers, (const void *)s.content,
                          (const void *)s.fonts, (const void *)s.graphics, (const void *)s.resources,
                          (const void *)s.interaction})
        EXPECT_NE(p, nullptr);
    EXPECT_FALSE(s.content->openResourceBundle(nullptr));
    EXPECT_FALSE(s.graphics->isGLThread());
}

TEST(Services, ScopedInstallersNestAndRestore)
{
    quor::testing::FakeFontServices fonts;
    quor::testing::FakeGraphicsServices graphics;
    {
        quor::Services outer;
        outer.fonts = &fonts;
        quor::ScopedServices first(outer);
        EXPECT_EQ(quor::services().fonts, &fonts);
        EXPECT_EQ(quor::services().graphics, quor::defaultServices().graphics);
        {
            quor::Services inner;
            inner.graphics = &graphics;
            quor::ScopedServices second(inner);
            EXPECT_EQ(quor::services().fonts, &fonts);
            EXPECT_EQ(quor::services().graphics, &graphics);
        }
        EXPECT_EQ(quor::services().graphics, quor::defaultServices().graphics);
    }
    EXPECT_EQ(quor::services().fonts, quor::defaultServices().fonts);
}

}  // namespace
