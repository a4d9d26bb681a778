#pragma once
// Where a downloaded column goes in a record: the data field (its index among the form's
// data fields, from 0) and how its value is written.

struct FieldPlacement {
    enum ValueType { kDate = 0, kTime = 1, kPlain = 2 };

    int fieldIndex = 0;
    int valueType = kPlain;

    void setDateType() { valueType = kDate; }
    void setTimeType() { valueType = kTime; }
};
