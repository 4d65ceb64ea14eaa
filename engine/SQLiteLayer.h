// The SQLite access layer: registries of open databases (by name) and of live
// result tables (by query id), kept in two singly linked lists of Carbon blocks.
#pragma once

#include <cstdint>

struct listnode {
    listnode* next;  // following node, null at the end
    void* payload;   // a DatabaseRef or a QueryReference, owned by the list
};

struct listhead {
    listnode* first;  // null when the list is empty
    listnode* last;   // consulted only when count is above 0
    int64_t count;    // 0 means empty whatever first and last hold
};

extern listhead* gDatabaseList;  // open databases; made at initialise, never freed
extern listhead* gQueryList;     // live result tables; made the same way

// A new empty list (all fields zero), or null when no block can be had.
listhead* MakeNewList();
