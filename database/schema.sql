/* The benchmark tables (TPC-C clause 1.3), one column for every field that the
   loader stores and nothing else.

   Types follow the loader's message fields:
     - text: CHAR(n), n = the loader's cstring size minus its terminator, so the
       values are blank-padded to their full width as the driver expects;
     - money: NUMERIC(p,2) (scaled integers in cents; 64-bit where the loader
       sends 64-bit values, 32-bit where it sends 32-bit ones);
     - rates (taxes, discount): NUMERIC(4,4), units of 1/10000;
     - dates: TIMESTAMP.
   Every column is NOT NULL: the driver binds no null indicators, and
   an undelivered order carries O_CARRIER_ID 0 and OL_DELIVERY_D equal to the
   zero timestamp 1858-11-17 00:00:00 instead of NULL.

   create.sh runs this file and procedures.sql in the database it has just
   made; finish.sh adds the keys and indexes of keys.sql after the load. */

SET SQL DIALECT 3;

CREATE TABLE WAREHOUSE (
  W_ID        SMALLINT      NOT NULL,
  W_NAME      CHAR(10)      NOT NULL,
  W_STREET_1  CHAR(20)      NOT NULL,
  W_STREET_2  CHAR(20)      NOT NULL,
  W_CITY      CHAR(20)      NOT NULL,
  W_STATE     CHAR(2)       NOT NULL,
  W_ZIP       CHAR(9)       NOT NULL,
  W_TAX       NUMERIC(4,4)  NOT NULL,
  W_YTD       NUMERIC(12,2) NOT NULL
);

CREATE TABLE DISTRICT (
  D_ID        SMALLINT      NOT NULL,
  D_W_ID      SMALLINT      NOT NULL,
  D_NAME      CHAR(10)      NOT NULL,
  D_STREET_1  CHAR(20)      NOT NULL,
  D_STREET_2  CHAR(20)      NOT NULL,
  D_CITY      CHAR(20)      NOT NULL,
  D_STATE     CHAR(2)       NOT NULL,
  D_ZIP       CHAR(9)       NOT NULL,
  D_TAX       NUMERIC(4,4)  NOT NULL,
  D_YTD       NUMERIC(12,2) NOT NULL,
  D_NEXT_O_ID INTEGER       NOT NULL
);

CREATE TABLE ITEM (
  I_ID        INTEGER       NOT NULL,
  I_IM_ID     INTEGER       NOT NULL,
  I_NAME      CHAR(24)      NOT NULL,
  I_PRICE     NUMERIC(5,2)  NOT NULL,
  I_DATA      CHAR(50)      NOT NULL
);

CREATE TABLE STOCK (
  S_I_ID       INTEGER      NOT NULL,
  S_W_ID       SMALLINT     NOT NULL,
  S_QUANTITY   SMALLINT     NOT NULL,
  S_DIST_01    CHAR(24)     NOT NULL,
  S_DIST_02    CHAR(24)     NOT NULL,
  S_DIST_03    CHAR(24)     NOT NULL,
  S_DIST_04    CHAR(24)     NOT NULL,
  S_DIST_05    CHAR(24)     NOT NULL,
  S_DIST_06    CHAR(24)     NOT NULL,
  S_DIST_07    CHAR(24)     NOT NULL,
  S_DIST_08    CHAR(24)     NOT NULL,
  S_DIST_09    CHAR(24)     NOT NULL,
  S_DIST_10    CHAR(24)     NOT NULL,
  S_YTD        INTEGER      NOT NULL,
  S_ORDER_CNT  INTEGER      NOT NULL,
  S_REMOTE_CNT INTEGER      NOT NULL,
  S_DATA       CHAR(50)     NOT NULL
);

CREATE TABLE CUSTOMER (
  C_ID           INTEGER       NOT NULL,
  C_D_ID         SMALLINT      NOT NULL,
  C_W_ID         SMALLINT      NOT NULL,
  C_FIRST        CHAR(16)      NOT NULL,
  C_MIDDLE       CHAR(2)       NOT NULL,
  C_LAST         CHAR(16)      NOT NULL,
  C_STREET_1     CHAR(20)      NOT NULL,
  C_STREET_2     CHAR(20)      NOT NULL,
  C_CITY         CHAR(20)      NOT NULL,
  C_STATE        CHAR(2)       NOT NULL,
  C_ZIP          CHAR(9)       NOT NULL,
  C_PHONE        CHAR(16)      NOT NULL,
  C_SINCE        TIMESTAMP     NOT NULL,
  C_CREDIT       CHAR(2)       NOT NULL,
  C_CREDIT_LIM   NUMERIC(12,2) NOT NULL,
  C_DISCOUNT     NUMERIC(4,4)  NOT NULL,
  C_BALANCE      NUMERIC(12,2) NOT NULL,
  C_YTD_PAYMENT  NUMERIC(12,2) NOT NULL,
  C_PAYMENT_CNT  SMALLINT      NOT NULL,
  C_DELIVERY_CNT SMALLINT      NOT NULL,
  C_DATA         CHAR(500)     NOT NULL
);

CREATE TABLE HISTORY (
  H_C_ID     INTEGER      NOT NULL,
  H_C_D_ID   SMALLINT     NOT NULL,
  H_C_W_ID   SMALLINT     NOT NULL,
  H_D_ID     SMALLINT     NOT NULL,
  H_W_ID     SMALLINT     NOT NULL,
  H_DATE     TIMESTAMP    NOT NULL,
  H_AMOUNT   NUMERIC(6,2) NOT NULL,
  H_DATA     CHAR(24)     NOT NULL
);

CREATE TABLE ORDERS (
  O_ID         INTEGER   NOT NULL,
  O_D_ID       SMALLINT  NOT NULL,
  O_W_ID       SMALLINT  NOT NULL,
  O_C_ID       INTEGER   NOT NULL,
  O_ENTRY_D    TIMESTAMP NOT NULL,
  O_CARRIER_ID SMALLINT  NOT NULL,
  O_OL_CNT     SMALLINT  NOT NULL,
  O_ALL_LOCAL  SMALLINT  NOT NULL
);

CREATE TABLE NEW_ORDER (
  NO_O_ID  INTEGER  NOT NULL,
  NO_D_ID  SMALLINT NOT NULL,
  NO_W_ID  SMALLINT NOT NULL
);

CREATE TABLE ORDER_LINE (
  OL_O_ID        INTEGER      NOT NULL,
  OL_D_ID        SMALLINT     NOT NULL,
  OL_W_ID        SMALLINT     NOT NULL,
  OL_NUMBER      SMALLINT     NOT NULL,
  OL_I_ID        INTEGER      NOT NULL,
  OL_SUPPLY_W_ID SMALLINT     NOT NULL,
  OL_DELIVERY_D  TIMESTAMP    NOT NULL,
  OL_QUANTITY    SMALLINT     NOT NULL,
  OL_AMOUNT      NUMERIC(6,2) NOT NULL,
  OL_DIST_INFO   CHAR(24)     NOT NULL
);

/* The loads running now: a load inserts one row per table group it loads
   (LC_GROUP 0 item, 1 warehouse, 2 customer, 3 orders) and warehouse
   (LC_W_ID; 0 for the items), in a transaction that it keeps open for the
   whole load and never commits. A second load of the same group and
   warehouse meets the first one's row in the key at once and is refused; the
   table is empty whenever no load runs, and a load that dies leaves nothing
   in it. Not a TPC-C table. */
CREATE TABLE LOAD_CLAIM (
  LC_GROUP  SMALLINT NOT NULL,
  LC_W_ID   INTEGER  NOT NULL,
  CONSTRAINT PK_LOAD_CLAIM PRIMARY KEY (LC_GROUP, LC_W_ID)
);

COMMIT;
