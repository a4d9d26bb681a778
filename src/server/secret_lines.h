#pragma once
// The secrets a race's text files may hold for the server's own senders: the value of every
// statement that carries a password, key, secret or token (the rules' text-message key, the
// mail and FTP passwords and keys of rules, templates and listings).
// They stay on the server: a file sent to a client goes without those lines. A line whose
// value only names a setting ("setting:<name>") holds no secret and stays. A file the client
// sends back gets the server's secret lines again, so that saving it loses none.

#include <string>
#include <string_view>

std::string withoutSecretLines(std::string_view text);

// withoutSecretLines for a text that comes in pieces: what each piece leaves, holding back
// only the start of a line until it is known whether the line holds a secret (a line is
// judged by its first few kilobytes).
class SecretLineFilter {
public:
    // Appends to out what the piece leaves.
    void feed(std::string_view piece, std::string& out);
    // Appends what is left at the end of the text.
    void finish(std::string& out);

private:
    enum class Line { Start, Keep, Drop };
    Line line_ = Line::Start;
    std::string head_;
};
// The uploaded text with the stored text's secret lines put back, each after the line it
// followed (at the top when it was first, at the end when that line is gone). A keyword the
// upload has a line of keeps the upload's line as typed.
std::string withSecretLinesOf(std::string_view uploaded, std::string_view stored);
