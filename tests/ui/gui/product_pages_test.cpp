// The program's own pages have no address built in: an unset page says which setting to fill
// in and opens nothing.

#include "support/wx_test_env.h"
#include "ui/base/product_pages.h"

#include <gtest/gtest.h>

namespace {

class ProductPagesTest : public qvtest::WxTest {};

TEST_F(ProductPagesTest, AnUnsetPageNamesItsSetting) {
    for (const char* setting : {kHomePageSetting, kUpdatesPageSetting}) {
        ui::HeadlessUi::instance().reset();
        openProductPage(setting);
        const auto boxes = ui::HeadlessUi::instance().boxes();
        ASSERT_EQ(boxes.size(), 1u) << setting;
        EXPECT_EQ(boxes[0].text, std::string("Set \"") + setting + "\" in the settings");
    }
}

}  // namespace
