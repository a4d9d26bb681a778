// The listing keyword table, in keyword-number order.

#include "listing/listing_keywords.h"

#include <cctype>
#include <string>

#include <cstddef>

// A keyword's number is its position in this table, and findListingKeyword returns that position.
// A row put in the middle moves the number of each row after it: one inserted before SORT would
// make SORT 6 and BY 7. The numbers in the trailing comments are not checked by the compiler and
// have to be kept in step by hand. listingKeywordCount fixes the size: a row too many does not
// compile, while a row too few compiles and leaves a default entry at the end. A second spelling
// is a row with its own number, such as RECORDS/PAGE (3) and RECORDS PER PAGE (154).
constexpr ListingKeyword listingKeywords[listingKeywordCount] = {
    {"PAGE LENGTH", 1},          // 0
    {"HEADER", 0},               // 1
    {"FROM PAGE NUMBER", 1},     // 2
    {"RECORDS/PAGE", 1},         // 3
    {"FIELD", 1},                // 4
    {"SORT", 1},                 // 5
    {"BY", 1},                   // 6
    {"DESTINATION", 1},          // 7
    {"COMMENT", 1},              // 8
    {"PRINTER CONTROL", 1},      // 9
    {"SELECT", 1},               // 10
    {"AND", 0},                  // 11
    {"OR", 0},                   // 12
    {"TO PAGE NUMBER", 1},       // 13
    {"COLUMNS", 1},              // 14
    {"LABELS", 0},               // 15
    {"CLONE", 1},                // 16
    {"LINE FEED", 1},            // 17
    {"STOP", 0},                 // 18
    {"NO COLUMN HEADERS", 1},    // 19
    {"EVENT", 1},                // 20
    {"LINE LENGTH", 1},          // 21
    {"PACE", 1},                 // 22
    {"PLACE", 0},                // 23
    {"PROMPT", 1},               // 24
    {"NO PAGE NUMBERS", 0},      // 25
    {"EXCLUDE", 1},              // 26
    {"TEAM FIELD", 1},           // 27
    {"TEAM SCORE", 1},           // 28
    {"TEAM DISPLACE", 1},        // 29
    {"TOTAL EVENTS", 0},         // 30
    {"MINUS", 1},                // 31
    {"TIME FORMAT", 1},          // 32
    {"ASSIGN NUMBERS", 1},       // 33
    {"STARTING NUMBER", 1},      // 34
    {"DIVISION PLACE", 1},       // 35
    {"UNIQUE", 1},               // 36
    {"DATE", 0},                 // 37
    {"RECORD", 1},               // 38
    {"FORM FEED AT END", 0},     // 39
    {"BAR CODE", 1},             // 40
    {"TEAM PLACE", 0},           // 41
    {"SPACE", 1},                // 42
    {"AGE", 0},                  // 43
    {"MONTH FIELD", 1},          // 44
    {"DAY FIELD", 1},            // 45
    {"YEAR FIELD", 1},           // 46
    {"COMBINE EVENTS", 0},       // 47
    {"NO TOTAL", 0},             // 48
    {"RECORD COMMAND", 1},       // 49
    {"NEW RECORD COMMAND", 1},   // 50
    {"TEAM SCORE PLACE", 0},     // 51
    {"TEAM SCORE TIME", 0},      // 52
    {"RATE", 1},                 // 53
    {"MESSAGE", 1},              // 54
    {"POINTS", 1},               // 55
    {"BAR CODE PASSES", 1},      // 56
    {"NO PLACE NUMBERS", 0},     // 57
    {"MERGE EVENTS", 0},         // 58
    {"TALLY", 1},                // 59
    {"PERFORMANCE FACTOR", 1},   // 60
    {"INITIALIZE TIMES", 1},     // 61
    {"ASSIGN TIMES", 1},         // 62
    {"PERSONAL RECORD", 1},      // 63
    {"FORM FEED AFTER BY", 0},   // 64
    {"SQUEEZE", 0},              // 65
    {"TOTAL", 1},                // 66
    {"SORT UP", 0},              // 67
    {"SORT DOWN", 0},            // 68
    {"PRINT FILE NAME", 0},      // 69
    {"FIELD LENGTH", 1},         // 70
    {"FIELD HEADER", 1},         // 71
    {"OVERALL PLACE", 0},        // 72
    {"DESTINATION APPEND", 1},   // 73
    {"EXPORT", 1},               // 74
    {"TACSTATS", 1},             // 75
    {"DIVISION TOTAL", 1},       // 76
    {"SELECTED", 1},             // 77
    {"COUNT", 1},                // 78
    {"OVERALL TOTAL", 0},        // 79
    {"DIVISION BEFORE SEL", 1},  // 80
    {"DIVISION PLACE LEN", 1},   // 81
    {"DIVISION TOTAL LEN", 1},   // 82
    {"RACE DATE", 1},            // 83
    {"SELECTED MESSAGE", 1},     // 84
    {"EVENT TO DATABASE", 0},    // 85
    {"EVENT FIELD", 1},          // 86
    {"ABSOLUTE", 0},             // 87
    {"DATABASE TO EVENT", 0},    // 88
    {"PLUS", 1},                 // 89
    {"AGE GRADED", 1},           // 90
    {"FEMALE ADJUSTMENT", 1},    // 91
    {"TIME INCREMENT", 1},       // 92
    {"TIMES/WAVE", 1},           // 93
    {"SUM", 0},                  // 94
    {"DID NOT FINISH", 0},       // 95
    {"FOOTER", 1},               // 96
    {"DATABASE FIELD", 1},       // 97
    {"BEST", 1},                 // 98
    {"RACE INFORMATION", 1},     // 99
    {"TRIATHLON INFO", 1},       // 100
    {"SIMULATE DISTANCE", 1},    // 101
    {"SIMULATE NUMBER", 1},      // 102
    {"AGE FIELD", 1},            // 103
    {"SEX FIELD", 1},            // 104
    {"TEAM TIE BREAKER", 1},     // 105
    {"TACSTATS OPEN MSG", 1},    // 106
    {"TACSTATS AGE MSG", 1},     // 107
    {"POINTS TABLE", 1},         // 108
    {"POINTS FACTOR", 1},        // 109
    {"CONDITIONAL FF", 1},       // 110
    {"MISSING NUMBERS", 1},      // 111
    {"SUM INCLUDING ZEROS", 0},  // 112
    {"DIV WINNING TIME", 1},     // 113
    {"ENDING NUMBER", 1},        // 114
    {"LOOK UP", 1},              // 115
    {"BAR CODE INDENT", 1},      // 116
    {"PRINTER", 1},              // 117
    {"PITCH", 1},                // 118
    {"FONT", 1},                 // 119
    {"LINES/INCH", 1},           // 120
    {"ORIENTATION", 1},          // 121
    {"TOTAL THESE EVENTS", 0},   // 122
    {"COPIES", 1},               // 123
    {"TOP MARGIN", 1},           // 124
    {"USATF", 1},                // 125
    {"USATF OPEN MSG", 1},       // 126
    {"USATF AGE MSG", 1},        // 127
    {"CASE", 1},                 // 128
    {"TIME DISPLAY", 1},         // 129
    {"DATE FORMAT", 1},          // 130
    {"TIME STAMP", 0},           // 131
    {"LEFT MARGIN", 1},          // 132
    {"PERSONAL BEST", 1},        // 133
    {"AGE GRADE PERCENT", 1},    // 134
    {"TAB", 0},                  // 135
    {"BY PERCENT", 1},           // 136
    {"USAT&F", 1},               // 137
    {"USAT&F OPEN MSG", 1},      // 138
    {"USAT&F AGE MSG", 1},       // 139
    {"TEAM SCORE FIELD", 1},     // 140
    {"DUPLICATE FINISHERS", 0},  // 141
    {"ROUND FIRST", 0},          // 142
    {"REMOVE DUPLICATES", 1},    // 143
    {"CANCEL EXCLUDE", 0},       // 144
    {"DIFFERENCE", 0},           // 145
    {"IMPORT", 1},               // 146
    {"TEAM CATEGORY", 1},        // 147
    {"CATEGORY", 1},             // 148
    {"MAXIMUM", 1},              // 149
    {"MINIMUM", 1},              // 150
    {"ANNOUNCE", 1},             // 151
    {"FONT NAME", 1},            // 152
    {"FONT SIZE", 1},            // 153
    {"RECORDS PER PAGE", 1},     // 154
    {"CHECK CHIP", 1},           // 155
    {"SYSTEM COMMAND", 1},       // 156
    {"SPLIT TIME FORMAT", 1},    // 157
    {"NET TIME", 1},             // 158
    {"FINAL TIME", 1},           // 159
    {"NUMBER OF LAPS", 1},       // 160
    {"POINTS PRECISION", 1},     // 161
    {"TEAM FORMAT COLUMNS", 0},  // 162
    {"EMAIL TO", 1},             // 163
    {"EMAIL SERVER", 1},         // 164
    {"EMAIL FROM", 1},           // 165
    {"EMAIL SUBJECT", 1},        // 166
    {"AUTO RUN FILE", 1},        // 167
    {"AUTO RUN SECONDS", 1},     // 168
    {"LAP DISTANCE", 1},         // 169
    {"SMALLEST", 1},             // 170
    {"LARGEST", 1},              // 171
    {"BIRTH DATE FIELD", 1},     // 172
    {"EMAIL CC TO", 1},          // 173
    {"EMAIL BCC TO", 1},         // 174
    {"LABELS NO SQUEEZE", 0},    // 175
    {"EXPORT DELIMITER", 1},     // 176
    {"EMAIL ATTACHMENT", 1},     // 177
    {"EMAIL USERID", 1},         // 178
    {"EMAIL PASSWORD", 1},       // 179
    {"SLEEP", 1},                // 180
    {"AP FORMAT", 0},            // 181
    {"ACTIVE UPLOAD", 0},        // 182
    {"ACTIVE CATEGORY", 1},      // 183
    {"DATE OF BIRTH FIELD", 1},  // 184
    {"TIME DIFFERENCE", 0},      // 185
    {"TOTAL DIFFERENCE", 0},     // 186
    {"TEAM SLOWEST", 0},         // 187
    {"ADVANCE TEAMS", 1},        // 188
    {"ADVANCE INDIVIDUALS", 1},  // 189
    {"ADVANCE EXPORT", 1},       // 190
    {"ADVANCE ANY", 1},          // 191
    {"ADVANCE MAXIMUM", 1},      // 192
    {"FTP", 1},                  // 193
    {"FTP USER", 1},             // 194
    {"FTP PASSWORD", 1},         // 195
    {"FTP CD", 1},               // 196
    {"FTP PUT", 1},              // 197
    {"TEAM SCORE CC", 0},        // 198
    {"NUMBERS USED", 1},         // 199
    {"LAPS COMPLETED", 1},       // 200
    {"DISTANCE COMPLETED", 1},   // 201
    {"PRECISION", 1},            // 202
    {"LIVE RESULTS", 0},         // 203
    {"SCROLL SIZE", 1},          // 204
    {"SCROLL SPEED", 1},         // 205
    {"LIVE RESULTS LOGO", 1},    // 206
    {"PAUSE", 0},                // 207
    {"SIMULATE APPEND", 0},      // 208
    {"NOT", 1},                  // 209
    {"FULL SCREEN", 0},          // 210
    {"SELECTED VALUE", 1},       // 211
    {"TEAM SCORE AGEGRADE", 1},  // 212
    {"NO SORT", 0},              // 213
    {"BROWSER SCROLL", 1},       // 214
    {"ADVANCE EXPORT APP", 1},   // 215
    {"TEAM SCORE EXPORT", 1},    // 216
    {"TEAM INCOMPLETE", 0},      // 217
    {"LABELS BY ROW", 0},        // 218
    {"LABELS BY COLUMN", 0},     // 219
    {"TEAM SCORE AVERAGE", 0},   // 220
    {"ALLOW TIES", 0},           // 221
    {"SCROLL DELAY", 1},         // 222
    {"FTP LOOP", 1},             // 223
    {"FTP CLOSE", 1},            // 224
    {"LAPS LEFT", 1},            // 225
    {"LAPS TO ROUNDS", 1},       // 226
    {"LAPS TO PASSES", 1},       // 227
    {"IMPORT DELIMITER", 1},     // 228
    {"ANNOUNCE EVENT", 1},       // 229
    {"AVERAGE", 0},              // 230
    {"TRUNCATE", 1},             // 231
    {"UPDATE ALL ENTRIES", 0},   // 232
    {"NO XML PROCESSING", 0},    // 233
    {"LAST LAP TIME", 0},        // 234
    {"LOOK UP REPLACE", 0},      // 235
    {"AVERAGE LAP TIME", 0},     // 236
    {"TEAM FORMAT BRIEF", 0},    // 237
    {"GE NUMBER OF LAPS", 1},    // 238
    {"EMAIL PORT", 1},           // 239
    {"CONTINUE", 0},             // 240
    {"SELECT EVENT", 1},         // 241
    {"TEAM RELAY", 0},           // 242
    {"SMS DESTINATION", 1},      // 243
    {"UPLOAD TO", 1},            // 244
    {"RESULTS TO", 1},           // 245
    {"RESULTS CATEGORY", 1},     // 246
    {"RUNSIGNUP EVENT", 1},      // 247
    {"ANNOUNCE UPDATE SEC", 1},  // 248
    {"ANNOUNCE USE LAST", 0},    // 249
    {"CONDITIONAL HEADERS", 0},  // 250
    {"LIVE RESULTS TO", 1},      // 251
    {"PENALTY EVENT", 1},        // 252
    {"LOGOUT", 1},               // 253
    {"DOWNLOAD FROM", 1},        // 254
    {"OUTPUT FORMAT", 1},        // 255
    {"MULTIPLY BY", 1},          // 256
    {"EXTERNAL REPORT TO", 1},   // 257
    {"TITLE", 1},                // 258
    {"MULTIPLY", 1},             // 259
    {"LIVE RESULTS EX", 1},      // 260
    {"XACT SUBEVENT", 1},        // 261
    {"XACT TIME TYPE", 1},       // 262
    {"BACKGROUND COLOR", 1},     // 263
    {"TEXT COLOR", 1},           // 264
    {"PROCESS INI FILE", 1},     // 265
    {"MINIMUM DIFFERENCE", 1},   // 266
    {"IMPORT REPLACE", 1},       // 267
    {"DIVIDE BY", 1},            // 268
    {"DIVIDE", 1},               // 269
    {"FROM PLACE NUMBER", 1},    // 270
    {"TO PLACE NUMBER", 1},      // 271
    {"SORT BLANKS LAST", 1},     // 272
    {"HEADER CASE", 1},          // 273
    {"OUTPUT TO", 1},            // 274
    {"TEAM TOTAL", 1},           // 275
    {"LAP DISTANCE FIELD", 1},   // 276
    {"LAPS LEFT FIELD", 1},      // 277
    {"DQ FIELD", 1},             // 278
    {"SIMULATE TOD", 1},         // 279
    {"TEAM POSITION", 0},        // 280
    {"LIVE RESULTS MSG", 1},     // 281
    {"SHOW NEGATIVE TIMES", 0},  // 282
    {"SELECT EVENT TIME", 1},    // 283
    {"SELECT EVENT PLACE", 1},   // 284
    {"PACK TIME", 0},            // 285
    {"LOGO", 1},                 // 286
    {"LIST DNF", 0},             // 287
    {"MYLAPS EVENT ID", 1},      // 288
    {"SYNC TO RACE.INI", 0},     // 289
    {"COMPARE", 0},              // 290
    {"SUPPRESS POP-UP", 0},      // 291
    {"ADD", 1},                  // 292
    {"SUB", 1},                  // 293
    {"SUBTRACT", 1},             // 294
    {"LE NUMBER OF LAPS", 1},    // 295
    {"TEAM LAPS TO ROUNDS", 1},  // 296
    {"NO SPLITS", 0},            // 297
    {"ACTIVE WORKS ROUTE", 1},   // 298
    {"RESULTSRACEID", 1},        // 299
    {"PELLMARK AWARDS", 1},      // 300
    {"PELLMARK RESULT", 1},      // 301
    {"SET AS CHIP TIME", 0},     // 302
    {"EMAIL APIKEY", 1},         // 303
    {"FASTEST LAP", 0},          // 304
    {"FASTEST LAP TIME", 0},     // 305
    {".end of header", 0},       // 306
    {".end of footer", 0},       // 307
    {".include", 1},             // 308
    {"UNREGISTERED NUMBER", 1},  // 309
    {"RACE NAME", 1},            // 310
    {"CHIP FIELDS", 1},          // 311
    {"USAT AGE FIELD", 1},       // 312
    {"SELECTED FIELD", 1},       // 313
    {"SEARCH ENTIRE FIELD", 0},  // 314
    {"LAP DIFFERENCE", 1},       // 315
    {"EDIT RESULTS", 1},         // 316
    {"STARTS WITH", 1},          // 317
    {"SMS PROVIDER", 1},         // 318
    {"CONTAINS", 1},             // 319
    {"SMS API KEY", 1},          // 320
    {"BIB OR CHIP", 1},          // 321
    {"SMS FROM PHONE", 1},       // 322
    {"SMS PREFIX FIELD", 1},     // 323
    {"MODIFIED FIELD", 1},       // 324
    {"TEST SITE", 0},            // 325
    {"JSON DESTINATION", 1},     // 326
    {"RUNSIGNUP INCLUDE", 1},    // 327
    {"NO SMS WARNING", 1},       // 328
    {"ENTER BG COLOR", 1},       // 329
    {"ENTER FONT COLOR", 1},     // 330
    {"RESULTS BG COLOR", 1},     // 331
    {"RESULTS FONT COLOR", 1},   // 332
    {"", 1},                     // 333
};

namespace {

// Folds only the letters a to z and hands back other bytes unchanged, so digits, blanks, '/', '&',
// '.' and bytes above 127 compare as they are. 'b' (98) becomes 98 - 97 + 65 = 66, which is 'B'.
// Unlike std::toupper it does not depend on the current locale, and it can be evaluated at compile
// time.
constexpr unsigned char asciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Folds both sides, so neither argument has to be in upper case beforehand. That matters for the
// table names written in lower case: .include also matches ".INCLUDE". Blanks are not trimmed or
// squeezed, so "SORT UP" with two blanks between its words is a different text.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // This test comes first because the loop indexes b by the size of a. It also keeps a keyword
    // from matching a longer one that begins with it, as SUB (3 letters) begins SUBTRACT (8).
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The first differing byte decides: SUM and SUB have the same length and part at index 2.
        if (asciiUpper(static_cast<unsigned char>(a[i])) != asciiUpper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

// Turns a keyword text into its number in the table, or -1 when no row has that name. The search
// starts at the front and takes the first full match, so an unknown text is compared with each
// row. "sort up" gives 67, because the earlier row SORT (5) fails on its length. The same text
// with a trailing blank gives -1, so the caller has to pass the bare keyword, without surrounding
// blanks or the statement's value, and has to test for -1 before using the result as an index into
// listingKeywords.
int findListingKeyword(std::string_view keyword) {
    // The row with number 333 has an empty name. Without this test an empty text would match it
    // and come back as 333 instead of as unknown. It also means that this search does not return
    // 333, so code that wants that row must reach it by its number.
    if (keyword.empty()) return -1;
    // The loop index is the keyword number itself. Going upward, the lower number would win if a
    // name were entered twice, and the later row could then not be found by its text.
    for (int i = 0; i < listingKeywordCount; ++i) {
        if (equalsIgnoringCase(keyword, listingKeywords[i].name)) return i;
    }
    // Unknown cannot be reported as 0, since 0 is the number of PAGE LENGTH. A caller's test
    // therefore has to be for a negative result, not for zero.
    return -1;
}

// Tells by the words in a keyword whether it counts as secret, without a look at the table. Of the
// table's names it is true for EMAIL PASSWORD (179), FTP PASSWORD (195), EMAIL APIKEY (303) and
// SMS API KEY (320); FTP USER and EMAIL USERID give false. Because it needs no row, it also
// answers for a text that findListingKeyword does not know. A new keyword counts as secret only
// when its name holds one of the words listed below, so choose the name or extend the list
// accordingly. An empty text gives false.
bool isSecretListingKeyword(std::string_view keyword) {
    // find() tells upper and lower case apart and the words below are in upper case, so the search
    // runs on a folded copy: "ftp password" is searched as "FTP PASSWORD".
    std::string upper;
    // std::toupper requires a value that fits in an unsigned char (or EOF). A plain char can be
    // negative for bytes above 127, hence the cast before the call. Unlike asciiUpper it follows
    // the current C locale.
    for (char c : keyword) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Both spellings of the key are needed, because the table uses both and neither contains the
    // other: EMAIL APIKEY has no blank, SMS API KEY has one. No row of the table holds SECRET or
    // TOKEN; these two words act on other texts and on rows added later.
    for (const char* word : {"PASSWORD", "APIKEY", "API KEY", "SECRET", "TOKEN"}) {
        // A match anywhere in the keyword counts, even inside a longer word, so "FTPPASSWORD" is
        // caught too. A word added to the list must therefore not be too short: PASS would also
        // hit BAR CODE PASSES (56) and LAPS TO PASSES (227).
        if (upper.find(word) != std::string::npos) return true;
    }
    return false;
}
