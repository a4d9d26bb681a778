/*
 * Keeps keys and their named values in memory and mirrors them in one text file. The accessors
 * load the file at first use, look names up without case and mark changes in dirty_; nothing
 * reaches the disk until flush, which serializes everything and replaces the file. Text is
 * Windows-1252 in memory and UTF-8 in the file, and parse and serialize must stay each other's
 * inverse. The methods lock mutex_ and call each other while holding it, so it has to be a
 * recursive one.
 */
#include "platform/settings_store.h"

#include "platform/atomic_file.h"
#include "platform/text_encoding.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Changes A to Z only, whatever the locale; accented letters in Windows-1252 keep their case and
// so count as different.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at s[pos] (pos on the opening quote); returns its Windows-1252 bytes
// and moves pos behind the closing quote: characters are UTF-8, a "\\x" escape is one byte as
// it stands. nullopt when the text is not closed or holds a bad escape.
std::optional<std::string> readQuoted(std::string_view s, size_t& pos) {
    // pos moves only on success, so after nullopt it still points where the caller put it.
    if (pos >= s.size() || s[pos] != '"') return std::nullopt;
    std::string out;
    // Collected and converted in runs, because one UTF-8 character may span several bytes and
    // cannot be converted byte by byte.
    std::string characters;  // UTF-8 since the last escape
    auto takeCharacters = [&] {
        out += utf8ToWin1252(characters);
        characters.clear();
    };
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            takeCharacters();
            pos = i + 1;
            return out;
        }
        if (c != '\\') {
            characters += c;
            continue;
        }
        // The run before the escape is written out first to keep the order; the escaped byte then
        // goes straight to out and past the conversion.
        takeCharacters();
        if (++i >= s.size()) return std::nullopt;
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // i stands on the 'x' and both digits must follow. For "\x41" they are 4 and 1, giving
            // 4 * 16 + 1 = 65, the byte 'A'.
            if (i + 2 >= s.size()) return std::nullopt;
            int h = hexDigit(s[i + 1]), l = hexDigit(s[i + 2]);
            if (h < 0 || l < 0) return std::nullopt;
            out += static_cast<char>(h * 16 + l);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// A Windows-1252 text as a quoted UTF-8 text: control bytes and the bytes that have no
// character (NUL, 0x81, 0x8D, 0x8F, 0x90, 0x9D) as "\\x" escapes, so every byte reads back.
std::string quote(std::string_view text) {
    std::string out = "\"";
    // Unsigned, since bytes from 0x80 up would otherwise be negative, pass the test for control
    // bytes and index hex below its start.
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F || isUndefinedWin1252(c)) {
                static const char* hex = "0123456789abcdef";
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                const char byte = static_cast<char>(c);
                out += win1252ToUtf8(std::string_view(&byte, 1));
            }
        }
    }
    out += '"';
    return out;
}

// Blanks and commas between the pairs are optional: "01,02", "01 02" and "0102" all give the bytes
// 1 and 2. A single digit such as "1,2" is refused, because the comma is read as the second digit.
// Empty input gives no bytes and is valid.
std::optional<std::string> parseHexBytes(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
        if (i >= s.size()) break;
        if (i + 1 >= s.size()) return std::nullopt;
        int h = hexDigit(s[i]), l = hexDigit(s[i + 1]);
        if (h < 0 || l < 0) return std::nullopt;
        out += static_cast<char>(h * 16 + l);
        i += 2;
    }
    return out;
}

// Two digits for each byte, so parseHexBytes reads them back: the bytes 10 and 255 become "0a,ff".
std::string hexBytes(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (i) out += ',';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Also drops the '\r' that a file with Windows line ends leaves after the split at '\n'.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

RegValue RegValue::dword(uint32_t v) {
    RegValue r;
    r.kind = RegKind::Dword;
    // Lowest byte first, whatever the machine: 0x01020304 is stored as 04 03 02 01. serialize
    // relies on this order.
    for (int i = 0; i < 4; ++i) r.data += static_cast<char>((v >> (8 * i)) & 0xFF);
    return r;
}

RegValue RegValue::text(std::string_view s) {
    RegValue r;
    r.kind = RegKind::String;
    r.data = std::string(s);
    return r;
}

RegValue RegValue::binary(std::string_view bytes) {
    RegValue r;
    r.kind = RegKind::Binary;
    r.data = std::string(bytes);
    return r;
}

SettingsStore::SettingsStore(std::filesystem::path file) : path_(std::move(file)) {}

// A variable that is set but empty counts as not set. With neither of them the path is relative to
// the working folder.
std::filesystem::path SettingsStore::userStorePath() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = ".config";
    }
    return base / "quoravel" / "settings.reg";
}

SettingsStore& SettingsStore::user() {
    // Made at the first call, so later changes of the environment do not move the store.
    static SettingsStore store(userStorePath());
    return store;
}

bool SettingsStore::load(bool reload) {
    std::lock_guard lock(mutex_);
    // A load that failed leaves loaded_ false, so the next access tries the file again. With
    // reload, changes not yet flushed are dropped along with the old keys.
    if (loaded_ && !reload) return true;
    keys_.clear();
    badLines_ = 0;
    dirty_ = false;
    std::error_code ec;
    // Only a clear "does not exist" makes an empty store; when the question itself fails, ec is
    // set and the read below decides.
    if (!std::filesystem::exists(path_, ec) && !ec) {
        loaded_ = true;  // no file yet: an empty store
        return true;
    }
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    if (std::filesystem::is_regular_file(path_, ec) && in) ss << in.rdbuf();  // empty file: nothing read
    // The tests look at in, not at ss: inserting an empty file sets the fail bit of ss, and such a
    // file must still load as an empty store.
    if (!in || in.bad() || !std::filesystem::is_regular_file(path_, ec)) {
        // A file that exists but cannot be read is never replaced by what little we know.
        loaded_ = false;
        return false;
    }
    loaded_ = true;
    parse(ss.str());
    return true;
}

// Reads line by line; a line that cannot be understood is counted in badLines_ and skipped, and
// the rest still loads. A value belongs to the last key header above it.
void SettingsStore::parse(std::string_view text) {
    Key* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            // A lone "[" fails here as well, so the size - 2 below cannot wrap.
            if (line.back() != ']') {
                ++badLines_;
                // Without this, the values under a broken header would land in the key before it.
                // Now they count as bad lines until the next good header.
                current = nullptr;
                continue;
            }
            current = findKey(utf8ToWin1252(line.substr(1, line.size() - 2)), true);
            continue;
        }
        // In "Port"=dword:00000050 readQuoted leaves pos at 6, on the '='; blanks between the
        // closing quote and the '=' make a bad line.
        size_t pos = 0;
        auto name = readQuoted(line, pos);
        if (!current || !name || pos >= line.size() || line[pos] != '=') {
            ++badLines_;
            continue;
        }
        std::string_view data = trim(line.substr(pos + 1));
        std::optional<RegValue> value;
        if (!data.empty() && data[0] == '"') {
            size_t p = 0;
            // Anything but blanks after the closing quote leaves value empty, and the line counts
            // as bad.
            if (auto t = readQuoted(data, p); t && trim(data.substr(p)).empty()) value = RegValue::text(*t);
        } else if (data.starts_with("dword:")) {
            std::string_view digits = data.substr(6);
            // Exactly eight digits, as serialize writes them, which also keeps v from overflowing:
            // 00000050 gives 5 * 16 + 0 = 80.
            if (digits.size() == 8) {
                uint32_t v = 0;
                bool ok = true;
                for (char c : digits) {
                    int d = hexDigit(c);
                    if (d < 0) ok = false;
                    v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
                }
                if (ok) value = RegValue::dword(v);
            }
        } else if (data.starts_with("hex:")) {
            if (auto b = parseHexBytes(data.substr(4))) value = RegValue::binary(*b);
        } else if (data.starts_with("hex(")) {
            size_t close = data.find("):");
            if (close != std::string_view::npos) {
                // The number in the brackets is the RegKind that serialize wrote; a kind other
                // than 1, 3 or 4 makes a bad line.
                int kind = std::atoi(std::string(data.substr(4, close - 4)).c_str());
                auto b = parseHexBytes(data.substr(close + 2));
                if (b && (kind == 1 || kind == 3 || kind == 4)) {
                    RegValue v;
                    v.kind = static_cast<RegKind>(kind);
                    v.data = *b;
                    value = v;
                }
            }
        }
        if (!value) {
            ++badLines_;
            continue;
        }
        std::string n = *name;
        bool replaced = false;
        // When a name comes twice in a key, the later value wins but the first spelling and place
        // stay.
        for (auto& e : current->values)
            if (equalsNoCase(e.name, n)) {
                e.value = *value;
                replaced = true;
            }
        if (!replaced) current->values.push_back({n, *value});
    }
}

// Writes keys and values in the order they are held. Comments and bad lines of the file read are
// not kept, so they are gone after the next flush.
std::string SettingsStore::serialize() {
    std::lock_guard lock(mutex_);
    std::string out =
        "; Quoravel settings store. One value a line: \"name\"=dword:XXXXXXXX (integer, hex),\n"
        "; \"name\"=hex:01,02 (binary) or \"name\"=\"text\". Names compare without case.\n";
    for (const auto& key : keys_) {
        out += "\n[" + win1252ToUtf8(key.path) + "]\n";
        for (const auto& e : key.values) {
            out += quote(e.name) + "=";
            const RegValue& v = e.value;
            // A text holding a NUL goes to the last branch instead, as hex with its kind number;
            // so does a Dword that is not four bytes long.
            if (v.kind == RegKind::String && v.data.find('\0') == std::string::npos) {
                out += quote(v.data);
            } else if (v.kind == RegKind::Dword && v.data.size() == 4) {
                uint32_t x = 0;
                // Starts with the highest byte, the last one stored: 04 03 02 01 gives 0x01020304
                // again.
                for (int i = 3; i >= 0; --i) x = x * 256 + static_cast<unsigned char>(v.data[i]);
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", x);
                out += buf;
            } else if (v.kind == RegKind::Binary) {
                out += "hex:" + hexBytes(v.data);
            } else {
                out += "hex(" + std::to_string(static_cast<uint32_t>(v.kind)) + "):" + hexBytes(v.data);
            }
            out += '\n';
        }
    }
    return out;
}

bool SettingsStore::flush() {
    std::lock_guard lock(mutex_);
    if (!dirty_) return true;
    // Guards a file that could not be read: what is in memory does not include its contents and
    // must not replace it.
    if (!loaded_) return false;
    std::error_code ec;
    // The error is not looked at here; the result of the write decides.
    std::filesystem::create_directories(path_.parent_path(), ec);
    // Private to the user: the store holds service credentials.
    if (!writeFileAtomically(path_, serialize(), 0600)) return false;
    // Cleared only after the write succeeded, so a failed flush can be repeated.
    dirty_ = false;
    return true;
}

// Searches in order and ignores case; with create, a new key keeps the spelling given. Callers
// here use the pointer only until another key is added.
SettingsStore::Key* SettingsStore::findKey(std::string_view key, bool create) {
    for (auto& k : keys_)
        if (equalsNoCase(k.path, key)) return &k;
    if (!create) return nullptr;
    keys_.push_back({std::string(key), {}});
    return &keys_.back();
}

// Gives back a copy, so the caller's value does not change when another thread sets it afterwards.
std::optional<RegValue> SettingsStore::get(std::string_view key, std::string_view name) {
    std::lock_guard lock(mutex_);
    load();
    if (Key* k = findKey(key, false))
        for (const auto& e : k->values)
            if (equalsNoCase(e.name, name)) return e.value;
    return std::nullopt;
}

void SettingsStore::set(std::string_view key, std::string_view name, RegValue value) {
    std::lock_guard lock(mutex_);
    load();
    Key* k = findKey(key, true);
    for (auto& e : k->values)
        if (equalsNoCase(e.name, name)) {
            // Setting an equal value leaves dirty_ alone, which spares flush a rewrite. An
            // existing entry also keeps its name's spelling.
            if (!(e.value == value)) {
                e.value = std::move(value);
                dirty_ = true;
            }
            return;
        }
    k->values.push_back({std::string(name), std::move(value)});
    dirty_ = true;
}

bool SettingsStore::remove(std::string_view key, std::string_view name) {
    std::lock_guard lock(mutex_);
    load();
    Key* k = findKey(key, false);
    if (!k) return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it)
        if (equalsNoCase(it->name, name)) {
            // Erasing makes the iterator unusable, hence the return right after. The key stays
            // even when this was its last value.
            k->values.erase(it);
            dirty_ = true;
            return true;
        }
    return false;
}

// Names come in stored order and spelling; an unknown key gives an empty list and is not created.
std::vector<std::string> SettingsStore::valueNames(std::string_view key) {
    std::lock_guard lock(mutex_);
    load();
    std::vector<std::string> names;
    if (Key* k = findKey(key, false))
        for (const auto& e : k->values) names.push_back(e.name);
    return names;
}

}  // namespace platform
