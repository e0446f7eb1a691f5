/*
 * Rows must follow the enum's order; the card counts add up to 23.
 */
#include "driver/stats/TransactionType.h"

const TransactionInfo g_TransactionInfo[kTransactionTypes] = {
    {"new order", 12000, 18000, 10},
    {"payment", 12000, 3000, 10},
    {"order status", 10000, 2000, 1},
    {"delivery", 5000, 2000, 1},
    {"stock level", 5000, 2000, 1},
};
