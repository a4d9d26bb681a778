/*
 * Checks that the line list helpers append in order, copy, find and remove by text, with letter
 * case ignored by the NoCase search.
 */
#include "racedb/line_list_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const LineList* list) {
    std::vector<std::string> out;
    for (; list; list = list->next.get()) out.push_back(list->text);
    return out;
}

TEST(LineListOps, CopyAppendFindRemove) {
    LineListPtr list;
    appendLineNode(list, "one");
    appendLineNode(list, "Two");
    appendLineNode(list, "three");
    // Copied before the removals below, so that the last check can show that they do not reach the
    // copy's nodes.
    LineListPtr copy = copyLineList(list.get());
    EXPECT_EQ(texts(copy.get()), texts(list.get()));
    EXPECT_NE(copy.get(), list.get());

    EXPECT_EQ(findLine(list.get(), "two"), nullptr);
    EXPECT_EQ(findLineNoCase(list.get(), "two"), list->next.get());
    EXPECT_EQ(findLine(list.get(), "three"), list->next->next.get());

    EXPECT_TRUE(removeLine(list, "one"));
    EXPECT_EQ(texts(list.get()), (std::vector<std::string>{"Two", "three"}));
    // The stored text is "Two", so a removal compares letter case and leaves both nodes.
    EXPECT_FALSE(removeLine(list, "two"));
    EXPECT_TRUE(removeLine(list, "three"));
    EXPECT_TRUE(removeLine(list, "Two"));
    EXPECT_EQ(list, nullptr);  // the only node removed: the list is empty
    EXPECT_EQ(texts(copy.get()), (std::vector<std::string>{"one", "Two", "three"}));
}

}  // namespace
