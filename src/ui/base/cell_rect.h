#pragma once
// A work window's place in character cells (the results editor's and the browser's).

struct CellRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
