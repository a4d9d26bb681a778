#pragma once
// The requests of the client/server protocol as both programs see them: the request word,
// the fields it takes after the word at most, and the shape of its reply as the client reads
// it. The server serves each form with one row of its request table (server/request_table.h);
// the client's requests are built and read from the same forms, so that the two ends cannot
// disagree on a request's arguments or on how much of a reply to wait for.

#include <cstddef>
#include <string_view>
#include <vector>

namespace protocol {

// How a reply is framed. There is no terminator on the wire: a reply is complete when its
// known shape is complete.
enum class ReplyShape {
    None,       // no reply
    Text,       // a text of at most the form's limit; see readTextDone (log-on replies)
    Int,        // one 4-byte integer
    Block,      // a block whose size the client knows (record image, field, role record)
    SizedFile,  // a 4-byte size, then that many bytes
    Exchange,   // several steps in both directions, each of one of the shapes above
};

// The fields are checked by the server's handler or by the operation's own row.
inline constexpr int kFieldsOfOperation = -1;

struct RequestForm {
    std::string_view word;
    int fields;  // fields after the word at most, or kFieldsOfOperation
    ReplyShape reply;
    size_t replyLimit;  // bytes of a Text reply at most (0 for the other shapes)
};

// Every request, once.
const std::vector<RequestForm>& requestForms();
// The form of a request word; null for a word that is no request.
const RequestForm* requestForm(std::string_view word);

}  // namespace protocol
