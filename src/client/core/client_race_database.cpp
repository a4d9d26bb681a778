/*
 * Joins the link's record store and the form's engine by handing each a reference to the other.
 */
#include "client/core/client_race_database.h"

ClientRaceDatabase::ClientRaceDatabase(TCPClient& link, const std::string& formPath)
    : store_(link, engine_), engine_(formPath, store_) {}

// Every kind other than Sex is answered with the age field.
FieldDef* ClientRaceDatabase::standardField(StandardFieldKind kind) {
    return kind == StandardFieldKind::Sex ? engine_.sexField() : engine_.ageField();
}
