// The request table against the protocol's words: every word declared in a header of
// core/protocol/ is served by exactly one row (a request's, or an "Enter" or "Results"
// operation's) or is a word the server only sends or reads inside another exchange.

#include "core/protocol/request_forms.h"
#include "server/request_table.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

namespace {

// The words the headers of core/protocol declare: name -> text, escapes read.
std::map<std::string, std::string> declaredWords() {
    std::string header;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/src/core/protocol"))
        if (entry.path().extension() == ".h") header += qvtest::readFile(entry.path());
    static const std::regex declaration(R"re(constexpr\s+const\s+char\s*\*\s*(\w+)\s*=\s*"((?:[^"\\]|\\.)*)")re");
    std::map<std::string, std::string> words;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration); it != std::sregex_iterator();
         ++it) {
        const std::string escaped = (*it)[2];
        std::string text;
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] != '\\' || i + 1 == escaped.size()) {
                text += escaped[i];
                continue;
            }
            const char c = escaped[++i];
            if (c == 'r') text += '\r';
            else if (c == 'n') text += '\n';
            else if (c == 'x') {
                text += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else text += c;
        }
        words[(*it)[1]] = text;
    }
    return words;
}

TEST(RequestTable, EveryProtocolWordHasExactlyOneRow) {
    const std::map<std::string, std::string> words = declaredWords();
    ASSERT_GT(words.size(), 40u) << "the declarations were not read";
    const std::vector<std::string> enterWords = TCPServer::enterOperationWords();
    const std::vector<std::string> resultsWords = TCPServer::resultsOperationWords();
    for (const auto& [name, text] : words) {
        SCOPED_TRACE(name);
        int rows = 0;
        for (const RequestRow& row : TCPServer::requestTable()) rows += text == row.word;
        for (const std::string& w : enterWords) rows += text == w;
        for (const std::string& w : resultsWords) rows += text == w;
        for (std::string_view w : nonRequestWords()) rows += text == w;
        EXPECT_EQ(rows, 1) << "\"" << text << "\" needs exactly one row";
    }
    // Each row serves a declared word, with a handler.
    for (const RequestRow& row : TCPServer::requestTable()) {
        SCOPED_TRACE(row.word);
        bool declared = false;
        for (const auto& [name, text] : words) declared = declared || text == row.word;
        EXPECT_TRUE(declared);
        EXPECT_NE(row.handler, nullptr);
    }
}

// The server's rows and the workstation's requests are the two ends of one set of forms: each
// row has its form (the fields the server takes), and each form its row.
TEST(RequestTable, EveryRowServesOneFormOfTheProtocol) {
    for (const RequestRow& row : TCPServer::requestTable()) {
        SCOPED_TRACE(row.word);
        EXPECT_NE(protocol::requestForm(row.word), nullptr) << "a row without a form";
    }
    for (const protocol::RequestForm& form : protocol::requestForms()) {
        SCOPED_TRACE(std::string(form.word));
        int rows = 0;
        for (const RequestRow& row : TCPServer::requestTable()) rows += form.word == row.word;
        EXPECT_EQ(rows, 1) << "a form needs exactly one row";
        if (form.reply == protocol::ReplyShape::Text) {
            EXPECT_GT(form.replyLimit, 0u) << "a text reply needs its limit";
        }
    }
}

}  // namespace
