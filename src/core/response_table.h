#pragma once
// Response tables of the program's dialogs and controls: command ids mapped to handlers,
// looked up in the object's own table first and then in the table of its base class; the
// first entry of an id answers it. The tables are plain data: a window binds them to its
// toolkit's events in one place, and tests drive the same tables without a display.
//
// DialogModel is what every modal dialog shares: it stays open until a handler ends it with
// a result (1 OK, 2 Cancel, or a code of the dialog's own).

#include <initializer_list>
#include <vector>

class CommandTarget {
public:
    using Handler = void (CommandTarget::*)();
    struct Entry {
        int id;
        Handler handler;
    };
    struct Table {
        Table(std::initializer_list<Entry> list, const Table* baseTable = nullptr) : entries(list), base(baseTable) {}
        std::vector<Entry> entries;
        const Table* base;
        // The first entry of the id in this table, else in its bases; null when none has one.
        const Entry* find(int id) const;
        // Every id that this table or a base answers, each once, own table first.
        std::vector<int> ids() const;
    };

    // An entry for a handler of a derived class.
    template <class T>
    static Entry on(int id, void (T::*handler)()) {
        return {id, static_cast<Handler>(handler)};
    }

    virtual ~CommandTarget() = default;
    virtual const Table& responseTable() const = 0;
    // Runs the handler of the id; false when no table answers it.
    bool respond(int id);
    bool answers(int id) const { return responseTable().find(id) != nullptr; }
};

class DialogModel : public CommandTarget {
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kHelp = 9;

    // The framework's OK and Cancel.
    void CmOk() { end(kOk); }
    void CmCancel() { end(kCancel); }

    // Ends the dialog with the result (not 0).
    void end(int result) { result_ = result; }
    bool ended() const { return result_ != 0; }
    // The result that ended the dialog; 0 while it is open.
    int result() const { return result_; }
    // Opens the dialog again (a window shows it once more).
    void reopen() { result_ = 0; }

    // OK (1) and Cancel (2).
    static const Table& dialogTable();
    const Table& responseTable() const override { return dialogTable(); }

private:
    int result_ = 0;
};
