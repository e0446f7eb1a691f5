/* The driver's mix run inside the engine, for bench/bound.sh: BOUND_STEPS runs
   STEPS cards of the driver's deck (10 New-Order, 10 Payment, one each of
   Order-Status, Delivery and Stock-Level, shuffled per deck of 23) for the
   terminal of home warehouse W_ID in a database of WAREHOUSES warehouses,
   with the driver's input rules (clauses 2.4.1, 2.5.1, 2.6.1, 2.7.1, 2.8.1;
   NURand with C = 151) and the driver's calls: neword1 and neword2 line by
   line, payment, ostat1 and the order-line query, delivery, slev.

   Every card runs in an autonomous transaction of its own, which commits at
   the end of its block; a New-Order whose last item is unused raises
   BOUND_ROLLBACK in its block, which undoes it as the driver's rollback
   does. The caller runs each call in a short read-committed transaction of
   its own, so the outer transaction never holds garbage collection back for
   long (bench/BoundClient.cpp --in-engine).

   The draw order differs from the driver's in one point: the remote-line
   draws of a New-Order come first, since O_ALL_LOCAL goes into neword1
   before the lines are entered; the distributions are the same.

   Outputs: the completed New-Orders and all completed transactions, the
   rolled-back New-Orders included in both as the driver counts them; the
   rolled-back New-Orders; and the cards that failed. */

SET TERM ^ ;

CREATE OR ALTER EXCEPTION BOUND_ROLLBACK 'unused item: the order is rolled back'^

CREATE OR ALTER PROCEDURE BOUND_STEPS (W_ID SMALLINT, WAREHOUSES SMALLINT, STEPS INTEGER)
RETURNS (NEW_ORDERS INTEGER, TRANSACTIONS INTEGER, ROLLBACKS INTEGER, FAILURES INTEGER)
AS
DECLARE VARIABLE STEP INTEGER;
DECLARE VARIABLE SKIPPED SMALLINT;
DECLARE VARIABLE DELIVERED INTEGER;
DECLARE VARIABLE DELIVERED_AMOUNT NUMERIC(18,2);
DECLARE VARIABLE LEFT_NO INTEGER;
DECLARE VARIABLE LEFT_P INTEGER;
DECLARE VARIABLE LEFT_OS INTEGER;
DECLARE VARIABLE LEFT_D INTEGER;
DECLARE VARIABLE LEFT_SL INTEGER;
DECLARE VARIABLE CARD INTEGER;
DECLARE VARIABLE D_ID SMALLINT;
DECLARE VARIABLE C_ID INTEGER;
DECLARE VARIABLE C_W_ID SMALLINT;
DECLARE VARIABLE C_D_ID SMALLINT;
DECLARE VARIABLE C_LAST CHAR(16);
DECLARE VARIABLE OL_CNT SMALLINT;
DECLARE VARIABLE RBK SMALLINT;
DECLARE VARIABLE REMOTE_MASK INTEGER;
DECLARE VARIABLE ALL_LOCAL SMALLINT;
DECLARE VARIABLE OL_NUMBER SMALLINT;
DECLARE VARIABLE I_ID INTEGER;
DECLARE VARIABLE SUPPLY_W_ID SMALLINT;
DECLARE VARIABLE QUANTITY INTEGER;
DECLARE VARIABLE NOT_FOUND SMALLINT;
DECLARE VARIABLE O_ID INTEGER;
DECLARE VARIABLE H_AMOUNT NUMERIC(18,2);
DECLARE VARIABLE V_INT INTEGER;
DECLARE VARIABLE V_TEXT VARCHAR(500);
DECLARE VARIABLE V_NUM NUMERIC(18,4);
DECLARE VARIABLE V_TS TIMESTAMP;
DECLARE VARIABLE X INTEGER;
DECLARE VARIABLE Y INTEGER;

/* A uniform number in LO .. HI. */
DECLARE FUNCTION RND (LO INTEGER, HI INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN LO + CAST(FLOOR(RAND() * (HI - LO + 1)) AS INTEGER);
END

/* NURand(A, LO, HI) with C = 151 (clause 2.1.6). */
DECLARE FUNCTION NURAND (A INTEGER, LO INTEGER, HI INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN MOD(BIN_OR(CAST(FLOOR(RAND() * (A + 1)) AS INTEGER),
                    LO + CAST(FLOOR(RAND() * (HI - LO + 1)) AS INTEGER)) + 151,
             HI - LO + 1) + LO;
END

/* A uniform number in LO .. HI other than EXCLUDED; LO when LO = HI. */
DECLARE FUNCTION RND_EXCLUDING (LO INTEGER, HI INTEGER, EXCLUDED INTEGER) RETURNS INTEGER AS
DECLARE VARIABLE R INTEGER;
BEGIN
  IF (LO = HI) THEN RETURN LO;
  R = LO + CAST(FLOOR(RAND() * (HI - LO)) AS INTEGER);
  RETURN IIF(R >= EXCLUDED, R + 1, R);
END

/* The last name of number 0 .. 999 (clause 4.3.2.3). */
DECLARE FUNCTION LAST_NAME (N INTEGER) RETURNS CHAR(16) AS
BEGIN
  RETURN DECODE(N / 100, 0, 'BAR', 1, 'OUGHT', 2, 'ABLE', 3, 'PRI', 4, 'PRES', 5, 'ESE',
                6, 'ANTI', 7, 'CALLY', 8, 'ATION', 'EING') ||
         DECODE(MOD(N / 10, 10), 0, 'BAR', 1, 'OUGHT', 2, 'ABLE', 3, 'PRI', 4, 'PRES', 5, 'ESE',
                6, 'ANTI', 7, 'CALLY', 8, 'ATION', 'EING') ||
         DECODE(MOD(N, 10), 0, 'BAR', 1, 'OUGHT', 2, 'ABLE', 3, 'PRI', 4, 'PRES', 5, 'ESE',
                6, 'ANTI', 7, 'CALLY', 8, 'ATION', 'EING');
END

BEGIN
  NEW_ORDERS = 0;
  TRANSACTIONS = 0;
  ROLLBACKS = 0;
  FAILURES = 0;
  LEFT_NO = 0;
  LEFT_P = 0;
  LEFT_OS = 0;
  LEFT_D = 0;
  LEFT_SL = 0;
  STEP = 0;
  WHILE (STEP < STEPS) DO
  BEGIN
    STEP = STEP + 1;
    IF (LEFT_NO + LEFT_P + LEFT_OS + LEFT_D + LEFT_SL = 0) THEN
    BEGIN
      LEFT_NO = 10;
      LEFT_P = 10;
      LEFT_OS = 1;
      LEFT_D = 1;
      LEFT_SL = 1;
    END
    /* A card drawn uniformly from those left in the deck: a shuffle. */
    CARD = RND(1, LEFT_NO + LEFT_P + LEFT_OS + LEFT_D + LEFT_SL);
    IF (CARD <= LEFT_NO) THEN CARD = 1;
    ELSE IF (CARD <= LEFT_NO + LEFT_P) THEN CARD = 2;
    ELSE IF (CARD <= LEFT_NO + LEFT_P + LEFT_OS) THEN CARD = 3;
    ELSE IF (CARD <= LEFT_NO + LEFT_P + LEFT_OS + LEFT_D) THEN CARD = 4;
    ELSE CARD = 5;
    IF (CARD = 1) THEN LEFT_NO = LEFT_NO - 1;
    ELSE IF (CARD = 2) THEN LEFT_P = LEFT_P - 1;
    ELSE IF (CARD = 3) THEN LEFT_OS = LEFT_OS - 1;
    ELSE IF (CARD = 4) THEN LEFT_D = LEFT_D - 1;
    ELSE LEFT_SL = LEFT_SL - 1;

    BEGIN
      IF (CARD = 1) THEN
      BEGIN
        D_ID = RND(1, 10);
        C_ID = NURAND(1023, 1, 3000);
        OL_CNT = RND(5, 15);
        RBK = IIF(RND(1, 100) = 1, 1, 0);
        REMOTE_MASK = 0;
        IF (WAREHOUSES > 1) THEN
        BEGIN
          OL_NUMBER = 1;
          WHILE (OL_NUMBER <= OL_CNT) DO
          BEGIN
            IF (RND(1, 100) = 1) THEN REMOTE_MASK = BIN_OR(REMOTE_MASK, BIN_SHL(1, OL_NUMBER));
            OL_NUMBER = OL_NUMBER + 1;
          END
        END
        ALL_LOCAL = IIF(REMOTE_MASK = 0, 1, 0);
        NOT_FOUND = 0;
        IN AUTONOMOUS TRANSACTION DO
        BEGIN
          EXECUTE PROCEDURE NEWORD1 (:W_ID, :D_ID, :C_ID, :OL_CNT, :ALL_LOCAL)
            RETURNING_VALUES :O_ID, :V_TEXT, :V_TEXT, :V_NUM, :V_NUM, :V_NUM, :V_TS;
          OL_NUMBER = 1;
          WHILE (OL_NUMBER <= OL_CNT) DO
          BEGIN
            I_ID = IIF(RBK = 1 AND OL_NUMBER = OL_CNT, -1, NURAND(8191, 1, 100000));
            SUPPLY_W_ID = IIF(BIN_AND(REMOTE_MASK, BIN_SHL(1, OL_NUMBER)) = 0, W_ID,
                              RND_EXCLUDING(1, WAREHOUSES, W_ID));
            QUANTITY = RND(1, 10);
            EXECUTE PROCEDURE NEWORD2 (:W_ID, :D_ID, :O_ID, :OL_NUMBER, :I_ID, :SUPPLY_W_ID,
                                       :QUANTITY)
              RETURNING_VALUES :NOT_FOUND, :V_TEXT, :V_INT, :V_TEXT, :V_NUM, :V_NUM;
            IF (NOT_FOUND <> 0) THEN EXCEPTION BOUND_ROLLBACK;
            OL_NUMBER = OL_NUMBER + 1;
          END
        END
        NEW_ORDERS = NEW_ORDERS + 1;
      END
      ELSE IF (CARD = 2) THEN
      BEGIN
        X = RND(1, 100);
        Y = RND(1, 100);
        D_ID = RND(1, 10);
        IF (X > 85) THEN
        BEGIN
          C_D_ID = RND_EXCLUDING(1, 10, D_ID);
          C_W_ID = RND_EXCLUDING(1, WAREHOUSES, W_ID);
        END
        ELSE
        BEGIN
          C_D_ID = D_ID;
          C_W_ID = W_ID;
        END
        IF (Y > 60) THEN
        BEGIN
          C_LAST = '';
          C_ID = NURAND(1023, 1, 3000);
        END
        ELSE
        BEGIN
          C_ID = 0;
          C_LAST = LAST_NAME(NURAND(255, 0, 999));
        END
        H_AMOUNT = RND(100, 500000) / 100.00;
        IN AUTONOMOUS TRANSACTION DO
          EXECUTE PROCEDURE PAYMENT (:W_ID, :D_ID, :C_W_ID, :C_D_ID, :C_ID, :C_LAST, :H_AMOUNT)
            RETURNING_VALUES :V_TS,
              :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT,
              :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT,
              :V_INT, :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT, :V_TEXT,
              :V_TEXT, :V_TEXT, :V_TS, :V_TEXT, :V_NUM, :V_NUM, :V_NUM, :V_TEXT;
      END
      ELSE IF (CARD = 3) THEN
      BEGIN
        D_ID = RND(1, 10);
        IF (RND(1, 100) > 60) THEN
        BEGIN
          C_LAST = '';
          C_ID = NURAND(1023, 1, 3000);
        END
        ELSE
        BEGIN
          C_LAST = LAST_NAME(NURAND(255, 0, 999));
          C_ID = 0;
        END
        IN AUTONOMOUS TRANSACTION DO
        BEGIN
          EXECUTE PROCEDURE OSTAT1 (:W_ID, :D_ID, :C_ID, :C_LAST)
            RETURNING_VALUES :V_INT, :V_TEXT, :V_TEXT, :V_TEXT, :V_NUM, :O_ID, :V_TS, :V_INT;
          FOR SELECT OL_I_ID, OL_SUPPLY_W_ID, OL_QUANTITY, OL_AMOUNT, OL_DELIVERY_D
              FROM ORDER_LINE WHERE OL_W_ID = :W_ID AND OL_D_ID = :D_ID AND OL_O_ID = :O_ID
              INTO :V_INT, :V_INT, :V_INT, :V_NUM, :V_TS DO
            V_INT = 0;
        END
      END
      ELSE IF (CARD = 4) THEN
      BEGIN
        V_INT = RND(1, 10);
        IN AUTONOMOUS TRANSACTION DO
          EXECUTE PROCEDURE DELIVERY (:W_ID, :V_INT) RETURNING_VALUES :SKIPPED,
            :DELIVERED, :DELIVERED, :DELIVERED, :DELIVERED, :DELIVERED,
            :DELIVERED, :DELIVERED, :DELIVERED, :DELIVERED, :DELIVERED,
            :DELIVERED, :DELIVERED_AMOUNT;
      END
      ELSE
      BEGIN
        V_INT = RND(10, 20);
        IN AUTONOMOUS TRANSACTION DO
          EXECUTE PROCEDURE SLEV (:W_ID, MOD(:W_ID - 1, 10) + 1, :V_INT) RETURNING_VALUES :V_INT;
      END
      TRANSACTIONS = TRANSACTIONS + 1;
      /* One handler: variables keep their values across the undone block,
         so NOT_FOUND tells the rollback of an unused item from a failure. */
      WHEN ANY DO
      BEGIN
        IF (CARD = 1 AND NOT_FOUND <> 0) THEN
        BEGIN
          NEW_ORDERS = NEW_ORDERS + 1;
          TRANSACTIONS = TRANSACTIONS + 1;
          ROLLBACKS = ROLLBACKS + 1;
        END
        ELSE
          FAILURES = FAILURES + 1;
      END
    END
  END
END^

SET TERM ; ^
COMMIT;
