#pragma once
// Stand-in peers of the fuzz targets whose input is what a server answers: a loopback HTTP
// server and a loopback line server, each answering the program's requests with the input's
// pieces in order and closing the connection when none is left. One of each per process; a
// target hands it the pieces of each input before the exchange and takes it back after.
// Every wait is bounded and tried again when libFuzzer's watchdog interrupts it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvfuzz {

// The input cut at each 0x1E byte (the pieces may be empty).
std::vector<std::string> piecesOf(std::string_view text);

// One HTTP reply: a piece that starts "HTTP nnn\n" has that status and the rest as its
// body; any other piece is a 200 with the piece as its body.
struct HttpPiece {
    int status = 200;
    std::string body;
};
HttpPiece httpPieceOf(std::string_view piece);

// A loopback HTTP/1.1 server: each request (read through its headers and Content-Length body)
// gets the next reply, then the connection closes; a request after the last gets a 404.
class HttpStandIn {
public:
    static HttpStandIn& instance();
    // "http://127.0.0.1:<port>"
    std::string base() const;
    void serve(std::vector<HttpPiece> replies);
    // The requests answered since serve() (their request lines).
    std::vector<std::string> requests();

private:
    HttpStandIn();
    struct State;
    State* state_;
};

// How a line server cuts what the program sends into the units it answers.
enum class LineFraming {
    Lines,  // one reply after each line (LF ended)
    Smtp,   // lines, except that after "DATA" and a 3xx reply the message up to "." is one unit
    Any,    // one reply after each receive (a request/answer protocol of single writes)
};

// A loopback server on its own address (127.0.0.<n>, so a connection the input sends the
// program to on that address reaches nothing else): on connection it sends the first piece,
// then one piece after each unit the program sends (or once the thread that called serve()
// has waited a few milliseconds without sending one: the program waits for more of its
// reply), and closes after the last. One connection at a time; a
// connection that comes while none is served is closed.
class LineStandIn {
public:
    static LineStandIn& instance();
    const std::string& address() const;
    uint16_t port() const;
    void serve(std::vector<std::string> pieces, LineFraming framing, bool greet);
    // Waits (bounded) until the served connection has ended.
    void finish();

private:
    LineStandIn();
    struct State;
    State* state_;
};

}  // namespace qvfuzz
