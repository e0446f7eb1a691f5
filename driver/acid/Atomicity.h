// The atomicity test of TPC-C clause 3.2.2: a Payment committed and one
// rolled back, with the rows the profile changes read before and after each
// (the warehouse's W_YTD, the district's D_YTD, the customer's balance,
// year-to-date payment and payment count, the customer's HISTORY rows):
// the committed one changed every one of them, the rolled-back one none.
//
// Main thread; opens and closes its own attachment. Commits one ordinary
// Payment.
#ifndef TPCC_DRIVER_ACID_ATOMICITY_H_
#define TPCC_DRIVER_ACID_ATOMICITY_H_

#include "driver/acid/AcidOutcome.h"

AcidOutcome RunAtomicityTest(const AcidTarget& target);

#endif  // TPCC_DRIVER_ACID_ATOMICITY_H_
