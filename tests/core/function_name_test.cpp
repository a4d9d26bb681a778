// The function names that log lines carry come from the compiler's signature of the function
// they are written in.
#include "core/function_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct SignatureCase {
    const char* signature;
    const char* name;
};

// A name keeps at most the method and the class just before it, without return type, parameters,
// trailing const or template note. Lower-case and anonymous qualifiers are dropped:
// protocol::helper gives helper, while ns::Foo::bar gives Foo::bar. A signature ending in a lambda
// gives the method around the lambda.
constexpr SignatureCase kSignatures[] = {
    {"void LocalEventResults::storeRead(ResultsStore::ReadKind, int, int)", "LocalEventResults::storeRead"},
    {"ns::Foo::Foo(int)", "Foo::Foo"},
    {"ns::Foo::~Foo()", "Foo::~Foo"},
    {"void ns::Foo::bar() const", "Foo::bar"},
    {"int ns::Foo::bar(int)::<lambda(int)>", "Foo::bar"},
    {"void {anonymous}::helper(int)", "helper"},
    {"void protocol::helper(int)", "helper"},
    {"std::optional<std::vector<int> > Foo::range(int, int)", "Foo::range"},
    {"void Foo::t(T) [with T = int]", "Foo::t"},
    {"void Foo::operator()(int) const", "Foo::operator()"},
    {"void {anonymous}::ChipLines::logShortLine(const char*) const", "ChipLines::logShortLine"},
    {"int main()", "main"},
};

struct Named {
    Named() : made(QV_HERE) {}
    std::string made;
    std::string member() const { return QV_HERE; }
    std::string inLambda() const {
        // QV_HERE is expanded inside the lambda's own body, so its signature is not that of
        // inLambda, yet the enclosing member's name is expected. The explicit std::string fixes
        // the lambda's return type.
        std::function<std::string()> f = [] { return std::string(QV_HERE); };
        return f();
    }
};

}  // namespace

TEST(FunctionName, SignaturesGiveTheClassAndMethod) {
    for (const SignatureCase& c : kSignatures) EXPECT_EQ(function_name::shortName(c.signature), c.name) << c.signature;
}

TEST(FunctionName, HereNamesTheFunctionItIsWrittenIn) {
    const Named n;
    EXPECT_EQ(n.made, "Named::Named");
    EXPECT_EQ(n.member(), "Named::member");
    EXPECT_EQ(n.inLambda(), "Named::inLambda");
}
