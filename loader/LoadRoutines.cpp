/*
 * Binds the table routines to their names, and the four table groups to the routine each one's
 * thread enters and its console lines. The groups follow the order of TableGroup; district and
 * stock have no group of their own.
 */
#include "loader/LoadRoutines.h"

#include "loader/CustomerLoad.h"
#include "loader/ItemLoad.h"
#include "loader/OrdersLoad.h"
#include "loader/WarehouseLoad.h"

const LoadRoutine g_LoadRoutines[6] = {
    {item, "item"},   {warehouse, "warehouse"}, {district, "district"},
    {stock, "stock"}, {customer, "customer"},   {orders, "orders"},
};

// Entries point into g_LoadRoutines by position, so reordering that table changes what the groups
// run.
const TableGroupInfo g_TableGroups[kTableGroups] = {
    {&g_LoadRoutines[0], "\nStarting loader threads for: item\n",
     "Error, failed in creating creating thread = 0.\n"},
    {&g_LoadRoutines[1], "Starting loader threads for: warehouse\n",
     "Error, failed in creating creating thread = 1.\n"},
    {&g_LoadRoutines[4], "Starting loader threads for: customer\n",
     "Error, failed in creating creating thread = 2.\n"},
    // The orders group reports a failed thread with the customer group's number.
    {&g_LoadRoutines[5], "Starting loader threads for: orders\n",
     "Error, failed in creating creating thread = 2.\n"},
};
