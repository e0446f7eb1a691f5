/* Primary keys and indexes of the benchmark tables, run by finish.sh after
   the load: building them over the loaded rows is faster than keeping them up
   to date row by row during the load (about 30 % less time in total for a
   normal-scale load of 1 to 3 warehouses).

   One statement a line, each naming its constraint or index: finish.sh runs
   those whose name the database does not know yet. HISTORY has no key (TPC-C
   gives it none). */
ALTER TABLE WAREHOUSE  ADD CONSTRAINT PK_WAREHOUSE  PRIMARY KEY (W_ID);
ALTER TABLE DISTRICT   ADD CONSTRAINT PK_DISTRICT   PRIMARY KEY (D_W_ID, D_ID);
ALTER TABLE ITEM       ADD CONSTRAINT PK_ITEM       PRIMARY KEY (I_ID);
ALTER TABLE STOCK      ADD CONSTRAINT PK_STOCK      PRIMARY KEY (S_W_ID, S_I_ID);
ALTER TABLE CUSTOMER   ADD CONSTRAINT PK_CUSTOMER   PRIMARY KEY (C_W_ID, C_D_ID, C_ID);
ALTER TABLE ORDERS     ADD CONSTRAINT PK_ORDERS     PRIMARY KEY (O_W_ID, O_D_ID, O_ID);
ALTER TABLE NEW_ORDER  ADD CONSTRAINT PK_NEW_ORDER  PRIMARY KEY (NO_W_ID, NO_D_ID, NO_O_ID);
ALTER TABLE ORDER_LINE ADD CONSTRAINT PK_ORDER_LINE PRIMARY KEY (OL_W_ID, OL_D_ID, OL_O_ID, OL_NUMBER);
/* Payment and Order-Status by last name: the namesakes in C_FIRST order. */
CREATE INDEX CUSTOMER_LAST ON CUSTOMER (C_W_ID, C_D_ID, C_LAST, C_FIRST);
/* Order-Status: the customer's most recent order first. */
CREATE DESCENDING INDEX ORDERS_CUSTOMER ON ORDERS (O_W_ID, O_D_ID, O_C_ID, O_ID);
