#pragma once
// A downloaded page's JSON as a light tree: one array of nodes and one buffer of the strings'
// bytes, instead of a jsoncpp value (and its allocations) for every member of every
// participant. The tree reads exactly as the jsoncpp value of parseJsonString: the same
// members in the same order (by name, the last of a repeated name), the same strings and
// numbers. Plain JSON is read here; a text with anything else (comments, long numbers, reals
// not written in full, escapes jsoncpp treats its own way, deep nesting, errors) is parsed by
// parseJsonString and its value copied. Numbers are held as jsoncpp values, read through
// jsonNumber like any other.

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PageTree;

// A node of a tree: its kind and where its contents lie.
struct PageNode {
    Json::ValueType type = Json::nullValue;
    uint32_t first = 0;  // string: offset in the text; number: index of the number; array, object: first link
    uint32_t count = 0;  // string: length; bool: 0 or 1; array, object: elements or members
};

// A member of an object (its name in the text) or an element of an array (no name).
struct PageLink {
    uint32_t nameAt = 0;
    uint32_t nameLength = 0;
    uint32_t node = 0;
};

// One value of a tree (a handle: cheap to copy, valid while the tree lives). Its questions
// answer as a jsoncpp value's do; a member or element that is not there is null.
class PageValue {
public:
    PageValue() = default;

    Json::ValueType type() const;
    bool isNull() const { return type() == Json::nullValue; }
    bool isBool() const { return type() == Json::booleanValue; }
    bool isString() const { return type() == Json::stringValue; }
    bool isArray() const { return type() == Json::arrayValue; }
    bool isObject() const { return type() == Json::objectValue; }
    bool asBool() const;
    // The text of a string; empty for anything else.
    std::string asString() const { return std::string(text()); }
    std::string_view text() const;
    // The number as jsoncpp holds it; a null value for anything else.
    const Json::Value& number() const;
    // Null, an empty array or an empty object.
    bool empty() const;
    // Elements of an array, members of an object; 0 for anything else.
    Json::ArrayIndex size() const;
    bool isMember(std::string_view name) const;
    PageValue operator[](std::string_view name) const;
    PageValue operator[](const char* name) const { return (*this)[std::string_view(name)]; }
    PageValue operator[](int index) const;

    // The elements of an array, or the values of an object's members in name order; nothing
    // for anything else.
    class Iterator {
    public:
        PageValue operator*() const;
        // The member's name (an object's members only).
        std::string name() const;
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        friend class PageValue;
        Iterator(const PageTree* tree, uint32_t at, bool members) : tree_(tree), at_(at), members_(members) {}
        const PageTree* tree_;
        uint32_t at_;
        bool members_;
    };
    Iterator begin() const;
    Iterator end() const;

private:
    friend class PageTree;
    PageValue(const PageTree* tree, uint32_t node) : tree_(tree), node_(node) {}
    // The object's member of the name; null when there is none.
    const PageLink* member(std::string_view name) const;
    const PageTree* tree_ = nullptr;
    uint32_t node_ = 0;
};

class PageTree {
public:
    // The text's tree; null when parseJsonString would not parse it.
    static std::shared_ptr<const PageTree> parse(std::string_view text);
    // The same by parseJsonString and a copy of its value alone (the reference of the tests).
    static std::shared_ptr<const PageTree> parseByJsoncpp(std::string_view text);
    PageValue root() const { return PageValue(this, 0); }
    // Whether the text was read by the light reader (false: through jsoncpp).
    bool readLight() const { return light_; }

private:
    friend class PageValue;
    friend class PageReader;
    friend class PageCopy;
    std::vector<PageNode> nodes_;
    std::vector<PageLink> links_;
    std::vector<Json::Value> numbers_;
    std::string text_;
    bool light_ = false;
};
