/* The stored procedures that the driver calls (the six of its interface and
   NEWORD3), and the routines they share, carrying out the TPC-C transaction
   profiles of clauses 2.4 to 2.8.

   Parameters and outputs are exactly those the driver binds, in that order.
   Delivery answers more than the bare call needs (SKIPPED, the delivered
   orders and what it delivered, see DELIVERY), and NEWORD3 reads back the
   stock quantities a New-Order's updates wrote; both beyond the
   six-procedure interface. Their
   declared types are the types the driver binds, so the server describes the
   scale the driver relies on: rates NUMERIC(..,4) (scale -4), money
   NUMERIC(..,2) (scale -2). No output is ever NULL: the driver binds no null
   indicators. An undelivered order has O_CARRIER_ID 0 and its lines carry the
   zero timestamp 1858-11-17 00:00:00 as OL_DELIVERY_D, as the loader writes them.

   Contention. The driver runs every transaction read committed, no record
   version, waiting on locks. Measured on Firebird 3.0.11 in that mode (two and
   three concurrent attachments, tests/database/LockTest.cpp):
     - a read of a row that a concurrent transaction has changed or inserted and
       not yet committed waits for it, and then returns the committed state;
       reads never fail with a conflict and hold nothing;
     - an UPDATE of such a row waits; when the other commits, the first waiter
       updates the committed row. But a second waiter for the same row, which
       finds it changed again by the first waiter, usually fails with SQLCODE
       -913, GDSCODE deadlock, "update conflicts with concurrent update"
       (without any cycle, at once; when it wakes only after the first waiter's
       change, it waits again instead); a DELETE in that place fails with SQLCODE -901
       "cannot update erased record" (GDSCODE random); a DELETE of a row that
       another transaction deleted and committed finds 0 rows;
     - a real cycle of waits (reads included) is reported after the lock
       manager's deadlock timeout (10 s by default) as SQLCODE -913 "deadlock"
       to one of the transactions.
   Two measures follow.

   1. Every UPDATE of a shared row (WAREHOUSE, DISTRICT, CUSTOMER, STOCK) and
      Delivery's DELETE of the oldest new order run as the body of a loop
      whose handler, on such a conflict, runs the statement again: the retry
      waits for the current holder like any other waiter and then acts on the
      committed row, so ordinary contention queues instead of failing. The
      failed attempt has changed nothing (the loop body is a block with a
      handler, so the engine undoes it). The handler re-raises the engine's
      own error when RETRY_GIVES_UP says so, the one place that holds the
      limits: after 100 failed attempts of one statement, or when an attempt
      failed only after 5 s or more (an ordinary conflict is reported as soon
      as the holder commits, a real deadlock only after the deadlock timeout,
      and retrying that would only wait for it again). The loop itself has to
      stand at each statement: PSQL cannot pass a statement to a routine, and
      running it as dynamic SQL would prepare it again at every call.

   2. The order of the locks. A cycle needs writers that each wait for a row
      that another one holds. The procedures take their write locks in this
      order:
       New-Order:  reads W, locks D, reads C, (new O, NO, OL rows), then the
                   STOCK rows of the whole order in (S_W_ID, S_I_ID) order;
       Payment:    locks D, reads/locks C, (new H row), locks W last;
       Delivery:   per district 1..10: NO, O, OL, C of its oldest new order.
     - New-Order reads the warehouse before it locks its district, and Payment
       locks the warehouse after everything else: a Payment holding W needs
       nothing more, and a New-Order reading W holds nothing yet.
     - Payment locks its district before it reads or locks a customer, so the
       customer that a New-Order reads while holding its district is never
       held by a Payment that waits for that district.
     - Delivery's customers are locked district by district; the transactions
       that wait for a Delivery (New-Order reading a customer, Payment locking
       one) hold no row that Delivery takes later.
     - The STOCK rows: the standard updates them line by line, and in line
       order two orders that share two items can lock them in opposite orders
       and deadlock. neword2 therefore reads the stock row of its line (and
       returns the quantity the line leaves, counting earlier lines of the same
       order for the same item), and the call for the last line (ol_number =
       O_OL_CNT, which neword1 stored) applies the stock updates of all lines,
       in (S_W_ID, S_I_ID) order, in the same transaction. A line with an
       unused item (clause 2.4.2.3: the driver then rolls back) applies the
       stock updates of the valid lines entered before it, in the same order,
       so a rolled-back order has done the full work of its valid lines; the
       unused item stands on the last line, so that is every valid line.
       Every New-Order takes stock locks in one global order, so they only
       queue. Each update applies the quantity rule (STOCK_AFTER) to the value
       current when it is made, so concurrent orders of one item never lose an
       update. (The driver always sends lines 1 .. ol_cnt in order, and rolls
       back after a line that answers NOT_FOUND.)
       The S_QUANTITY that neword2 answers for a line before the last is read
       before the update and so only provisional: another order may update
       the row between the read and the update (clause 3.4.1 wants the
       quantity of one serial order shown). The update of each line keeps
       what it wrote in the transaction's context (NEWORD_STOCK), and the
       driver reads those quantities with NEWORD3 after the last line, in the
       same transaction, for the screen.
     - Delivery takes each district's oldest new order by deleting it; when a
       concurrent Delivery took it first, the DELETE finds 0 rows (or fails as
       above) and the next oldest is tried.
*/

SET TERM ^ ;

CREATE EXCEPTION NO_CUSTOMER 'customer not found'^
CREATE EXCEPTION NO_WAREHOUSE 'warehouse or district not found'^
CREATE EXCEPTION NO_STOCK 'stock row not found'^
CREATE EXCEPTION NO_STOCK_UPDATE 'stock of the order not updated in this transaction'^

/* Whether a statement that failed with an update conflict (measure 1 above)
   is given up: true after MAX_ATTEMPTS failed attempts, counting this one, or
   when this attempt, started at STARTED, failed only after MAX_WAIT_MS.
   FAILED_BEFORE counts the failed attempts before this one. Every retried
   statement stands in the same loop:
     ATTEMPT = 0;
     WHILE (ATTEMPT >= 0) DO
     BEGIN
       STARTED = CAST('NOW' AS TIMESTAMP);
       <the statement>;
       ATTEMPT = -1;
       WHEN GDSCODE DEADLOCK DO IF (RETRY_GIVES_UP(ATTEMPT, STARTED)) THEN EXCEPTION; ELSE ATTEMPT = ATTEMPT + 1;
     END
   whose handler re-raises the engine's own error or counts the attempt; the
   engine undoes the failed attempt with its block. */
CREATE FUNCTION RETRY_GIVES_UP (FAILED_BEFORE INTEGER, STARTED TIMESTAMP)
RETURNS BOOLEAN
AS
DECLARE MAX_ATTEMPTS INTEGER = 100;
DECLARE MAX_WAIT_MS INTEGER = 5000;
BEGIN
  RETURN FAILED_BEFORE + 1 >= MAX_ATTEMPTS OR
         DATEDIFF(MILLISECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP)) >= MAX_WAIT_MS;
END^

/* The stock quantity rule of clause 2.4.2.2: ORDERED taken from QUANTITY when
   at least 10 remain, otherwise the stock is refilled by 91. */
CREATE FUNCTION STOCK_AFTER (QUANTITY INTEGER, ORDERED INTEGER)
RETURNS SMALLINT
AS
BEGIN
  RETURN IIF(QUANTITY - ORDERED >= 10, QUANTITY - ORDERED, QUANTITY - ORDERED + 91);
END^

/* The customer chosen by last name (clauses 2.5.2.2 and 2.6.2.2): among the
   district's customers with that last name, sorted by first name, the one at
   position n / 2 rounded up. */
CREATE PROCEDURE CUSTOMER_BY_NAME (W_ID SMALLINT, D_ID SMALLINT, C_LAST CHAR(16))
RETURNS (C_ID INTEGER)
AS
DECLARE VARIABLE NAMESAKES INTEGER;
DECLARE VARIABLE POS INTEGER;
BEGIN
  SELECT COUNT(*) FROM CUSTOMER
    WHERE C_W_ID = :W_ID AND C_D_ID = :D_ID AND C_LAST = :C_LAST
    INTO :NAMESAKES;
  IF (NAMESAKES = 0) THEN
    EXCEPTION NO_CUSTOMER 'no customer named ' || TRIM(:C_LAST) ||
      ' in district ' || :D_ID || ' of warehouse ' || :W_ID;
  POS = (NAMESAKES + 1) / 2;
  SELECT C_ID FROM CUSTOMER
    WHERE C_W_ID = :W_ID AND C_D_ID = :D_ID AND C_LAST = :C_LAST
    ORDER BY C_FIRST
    ROWS :POS TO :POS
    INTO :C_ID;
END^

/* The stock updates of the order lines of order O_ID entered so far, in
   (S_W_ID, S_I_ID) order (see the ordering above); neword2 calls it once per
   order. Each line's update keeps the S_QUANTITY it wrote in the
   transaction's context, under NEWORD.S_QUANTITY.<ol_number>, and
   NEWORD.ORDER names the order they belong to (<w>.<d>.<o>); NEWORD3 reads
   them. The names do not depend on the order, so a transaction that enters
   many orders holds at most one order's worth of them. */
CREATE PROCEDURE NEWORD_STOCK (W_ID SMALLINT, D_ID SMALLINT, O_ID INTEGER)
AS
DECLARE VARIABLE ATTEMPT INTEGER;
DECLARE VARIABLE STARTED TIMESTAMP;
DECLARE VARIABLE LINE_NUMBER SMALLINT;
DECLARE VARIABLE LINE_W_ID SMALLINT;
DECLARE VARIABLE LINE_I_ID INTEGER;
DECLARE VARIABLE LINE_QUANTITY SMALLINT;
DECLARE VARIABLE WRITTEN SMALLINT;
BEGIN
  RDB$SET_CONTEXT('USER_TRANSACTION', 'NEWORD.ORDER', W_ID || '.' || D_ID || '.' || O_ID);
  FOR SELECT OL_NUMBER, OL_SUPPLY_W_ID, OL_I_ID, OL_QUANTITY FROM ORDER_LINE
      WHERE OL_W_ID = :W_ID AND OL_D_ID = :D_ID AND OL_O_ID = :O_ID
      ORDER BY OL_SUPPLY_W_ID, OL_I_ID, OL_NUMBER
      INTO :LINE_NUMBER, :LINE_W_ID, :LINE_I_ID, :LINE_QUANTITY DO
  BEGIN
    ATTEMPT = 0;
    WHILE (ATTEMPT >= 0) DO
    BEGIN
      STARTED = CAST('NOW' AS TIMESTAMP);
      UPDATE STOCK SET
          S_QUANTITY = STOCK_AFTER(S_QUANTITY, :LINE_QUANTITY),
          S_YTD = S_YTD + :LINE_QUANTITY,
          S_ORDER_CNT = S_ORDER_CNT + 1,
          S_REMOTE_CNT = S_REMOTE_CNT + IIF(:LINE_W_ID = :W_ID, 0, 1)
        WHERE S_W_ID = :LINE_W_ID AND S_I_ID = :LINE_I_ID
        RETURNING S_QUANTITY INTO :WRITTEN;
      ATTEMPT = -1;
      WHEN GDSCODE DEADLOCK DO IF (RETRY_GIVES_UP(ATTEMPT, STARTED)) THEN EXCEPTION; ELSE ATTEMPT = ATTEMPT + 1;
    END
    RDB$SET_CONTEXT('USER_TRANSACTION', 'NEWORD.S_QUANTITY.' || LINE_NUMBER, WRITTEN);
  END
END^

/* New-Order, first part (clause 2.4.2.2): warehouse and district tax, the
   district's next order number, the customer, the ORDERS and NEW_ORDER rows. */
CREATE PROCEDURE NEWORD1 (
  W_ID SMALLINT, D_ID SMALLINT, C_ID SMALLINT, OL_CNT SMALLINT, ALL_LOCAL SMALLINT)
RETURNS (
  O_ID INTEGER, C_LAST CHAR(16), C_CREDIT CHAR(2), C_DISCOUNT NUMERIC(9,4),
  W_TAX NUMERIC(9,4), D_TAX NUMERIC(9,4), O_ENTRY_D TIMESTAMP)
AS
DECLARE VARIABLE ATTEMPT INTEGER;
DECLARE VARIABLE STARTED TIMESTAMP;
DECLARE VARIABLE NEXT_O_ID INTEGER;
BEGIN
  /* Read before the district is locked: see the ordering above. */
  SELECT W_TAX FROM WAREHOUSE WHERE W_ID = :W_ID INTO :W_TAX;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION NO_WAREHOUSE 'neword1: no warehouse ' || :W_ID;

  ATTEMPT = 0;
  WHILE (ATTEMPT >= 0) DO
  BEGIN
    STARTED = CAST('NOW' AS TIMESTAMP);
    UPDATE DISTRICT SET D_NEXT_O_ID = D_NEXT_O_ID + 1
      WHERE D_W_ID = :W_ID AND D_ID = :D_ID
      RETURNING D_TAX, D_NEXT_O_ID INTO :D_TAX, :NEXT_O_ID;
    IF (ROW_COUNT = 0) THEN
      EXCEPTION NO_WAREHOUSE 'neword1: no district ' || :D_ID || ' of warehouse ' || :W_ID;
    ATTEMPT = -1;
    WHEN GDSCODE DEADLOCK DO IF (RETRY_GIVES_UP(ATTEMPT, STARTED)) THEN EXCEPTION; ELSE ATTEMPT = ATTEMPT + 1;
  END
  O_ID = NEXT_O_ID - 1;

  SELECT C_DISCOUNT, C_LAST, C_CREDIT FROM CUSTOMER
    WHERE C_W_ID = :W_ID AND C_D_ID = :D_ID AND C_ID = :C_ID
    INTO :C_DISCOUNT, :C_LAST, :C_CREDIT;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION NO_CUSTOMER 'neword1: no customer ' || :C_ID || ' in district ' || :D_ID ||
      ' of warehouse ' || :W_ID;

  O_ENTRY_D = CURRENT_TIMESTAMP;
  INSERT INTO ORDERS (O_ID, O_D_ID, O_W_ID, O_C_ID, O_ENTRY_D, O_CARRIER_ID, O_OL_CNT, O_ALL_LOCAL)
    VALUES (:O_ID, :D_ID, :W_ID, :C_ID, :O_ENTRY_D, 0, :OL_CNT, :ALL_LOCAL);
  INSERT INTO NEW_ORDER (NO_O_ID, NO_D_ID, NO_W_ID) VALUES (:O_ID, :D_ID, :W_ID);
END^

/* New-Order, one order line (clause 2.4.2.2). An unknown item answers
   NOT_FOUND = 1 after the stock updates of the lines before it (clause
   2.4.2.3) and enters nothing; the driver then rolls back. A known item
   without a STOCK row in the supplying warehouse is a fault of the database
   and fails with NO_STOCK. */
CREATE PROCEDURE NEWORD2 (
  W_ID SMALLINT, D_ID SMALLINT, O_ID INTEGER, OL_NUMBER SMALLINT, I_ID INTEGER,
  SUPPLY_W_ID SMALLINT, QUANTITY INTEGER)
RETURNS (
  NOT_FOUND SMALLINT, I_NAME CHAR(24), S_QUANTITY SMALLINT, BRAND_GENERIC CHAR(1),
  I_PRICE NUMERIC(9,2), OL_AMOUNT NUMERIC(18,2))
AS
DECLARE VARIABLE I_DATA CHAR(50);
DECLARE VARIABLE S_DATA CHAR(50);
DECLARE VARIABLE DIST_INFO CHAR(24);
DECLARE VARIABLE EARLIER_QUANTITY SMALLINT;
DECLARE VARIABLE OL_CNT SMALLINT;
BEGIN
  NOT_FOUND = 0;
  I_NAME = '';
  S_QUANTITY = 0;
  BRAND_GENERIC = ' ';
  I_PRICE = 0;
  OL_AMOUNT = 0;

  SELECT I_PRICE, I_NAME, I_DATA FROM ITEM WHERE I_ID = :I_ID
    INTO :I_PRICE, :I_NAME, :I_DATA;
  IF (ROW_COUNT = 0) THEN
  BEGIN
    EXECUTE PROCEDURE NEWORD_STOCK (:W_ID, :D_ID, :O_ID);
    NOT_FOUND = 1;
    I_PRICE = 0;
    I_NAME = '';
    EXIT;
  END

  SELECT S_QUANTITY, S_DATA,
         CASE :D_ID WHEN 1 THEN S_DIST_01 WHEN 2 THEN S_DIST_02 WHEN 3 THEN S_DIST_03
                    WHEN 4 THEN S_DIST_04 WHEN 5 THEN S_DIST_05 WHEN 6 THEN S_DIST_06
                    WHEN 7 THEN S_DIST_07 WHEN 8 THEN S_DIST_08 WHEN 9 THEN S_DIST_09
                    ELSE S_DIST_10 END
    FROM STOCK WHERE S_W_ID = :SUPPLY_W_ID AND S_I_ID = :I_ID
    INTO :S_QUANTITY, :S_DATA, :DIST_INFO;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION NO_STOCK 'neword2: no stock of item ' || :I_ID || ' in warehouse ' ||
      :SUPPLY_W_ID;

  /* The quantity this line leaves: the stock rule applied after the earlier
     lines of this order for the same stock row, whose updates are pending. */
  FOR SELECT OL_QUANTITY FROM ORDER_LINE
      WHERE OL_W_ID = :W_ID AND OL_D_ID = :D_ID AND OL_O_ID = :O_ID
        AND OL_SUPPLY_W_ID = :SUPPLY_W_ID AND OL_I_ID = :I_ID
      ORDER BY OL_NUMBER
      INTO :EARLIER_QUANTITY DO
    S_QUANTITY = STOCK_AFTER(S_QUANTITY, EARLIER_QUANTITY);
  S_QUANTITY = STOCK_AFTER(S_QUANTITY, QUANTITY);

  BRAND_GENERIC = IIF(POSITION('ORIGINAL' IN I_DATA) > 0 AND POSITION('ORIGINAL' IN S_DATA) > 0,
                      'B', 'G');
  OL_AMOUNT = QUANTITY * I_PRICE;

  INSERT INTO ORDER_LINE (OL_O_ID, OL_D_ID, OL_W_ID, OL_NUMBER, OL_I_ID, OL_SUPPLY_W_ID,
                          OL_DELIVERY_D, OL_QUANTITY, OL_AMOUNT, OL_DIST_INFO)
    VALUES (:O_ID, :D_ID, :W_ID, :OL_NUMBER, :I_ID, :SUPPLY_W_ID,
            TIMESTAMP '1858-11-17 00:00:00', :QUANTITY, :OL_AMOUNT, :DIST_INFO);

  /* The last line applies the stock updates of the whole order. */
  SELECT O_OL_CNT FROM ORDERS WHERE O_W_ID = :W_ID AND O_D_ID = :D_ID AND O_ID = :O_ID
    INTO :OL_CNT;
  IF (ROW_COUNT > 0 AND OL_NUMBER = OL_CNT) THEN
    EXECUTE PROCEDURE NEWORD_STOCK (:W_ID, :D_ID, :O_ID);
END^

/* New-Order, after the last line: the S_QUANTITY each line's stock update
   wrote, one row per line in OL_NUMBER order, as NEWORD_STOCK kept them in
   this transaction. These are the quantities the terminal shows: each one the
   result of that line's own update, so the screen agrees with one serial
   order of the concurrent New-Orders (clause 3.4.1). Fails with
   NO_STOCK_UPDATE when the stock of this order was not updated in this
   transaction (its last line not entered, or another order's updated since). */
CREATE PROCEDURE NEWORD3 (W_ID SMALLINT, D_ID SMALLINT, O_ID INTEGER)
RETURNS (OL_NUMBER SMALLINT, S_QUANTITY SMALLINT)
AS
BEGIN
  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'NEWORD.ORDER') IS DISTINCT FROM
      W_ID || '.' || D_ID || '.' || O_ID) THEN
    EXCEPTION NO_STOCK_UPDATE 'neword3: the stock of order ' || :O_ID || ' of district ' ||
      :D_ID || ' of warehouse ' || :W_ID || ' was not updated in this transaction';
  FOR SELECT OL_NUMBER FROM ORDER_LINE
      WHERE OL_W_ID = :W_ID AND OL_D_ID = :D_ID AND OL_O_ID = :O_ID
      ORDER BY OL_NUMBER
      INTO :OL_NUMBER DO
  BEGIN
    S_QUANTITY = CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'NEWORD.S_QUANTITY.' || OL_NUMBER)
                      AS SMALLINT);
    SUSPEND;
  END
END^

/* Payment (clause 2.5.2.2). C_ID 0 selects the customer by C_LAST: the one at
   position n/2 rounded up among the n customers of that name in the customer's
   district, sorted by C_FIRST. */
CREATE PROCEDURE PAYMENT (
  W_ID SMALLINT, D_ID SMALLINT, C_W_ID SMALLINT, C_D_ID SMALLINT, C_ID INTEGER,
  C_LAST CHAR(16), H_AMOUNT NUMERIC(18,2))
RETURNS (
  H_DATE TIMESTAMP,
  W_NAME CHAR(10), W_STREET_1 CHAR(20), W_STREET_2 CHAR(20), W_CITY CHAR(20),
  W_STATE CHAR(2), W_ZIP CHAR(9),
  D_NAME CHAR(10), D_STREET_1 CHAR(20), D_STREET_2 CHAR(20), D_CITY CHAR(20),
  D_STATE CHAR(2), D_ZIP CHAR(9),
  C_ID_OUT INTEGER, C_FIRST CHAR(16), C_MIDDLE CHAR(2), C_LAST_OUT CHAR(16),
  C_STREET_1 CHAR(20), C_STREET_2 CHAR(20), C_CITY CHAR(20), C_STATE CHAR(2),
  C_ZIP CHAR(9), C_PHONE CHAR(16), C_SINCE TIMESTAMP, C_CREDIT CHAR(2),
  C_CREDIT_LIM NUMERIC(18,2), C_DISCOUNT NUMERIC(4,4), C_BALANCE NUMERIC(18,2),
  C_DATA CHAR(500))
AS
DECLARE VARIABLE ATTEMPT INTEGER;
DECLARE VARIABLE STARTED TIMESTAMP;
BEGIN
  /* The district first, the warehouse last: see the ordering above. */
  ATTEMPT = 0;
  WHILE (ATTEMPT >= 0) DO
  BEGIN
    STARTED = CAST('NOW' AS TIMESTAMP);
    UPDATE DISTRICT SET D_YTD = D_YTD + :H_AMOUNT
      WHERE D_W_ID = :W_ID AND D_ID = :D_ID
      RETURNING D_NAME, D_STREET_1, D_STREET_2, D_CITY, D_STATE, D_ZIP
      INTO :D_NAME, :D_STREET_1, :D_STREET_2, :D_CITY, :D_STATE, :D_ZIP;
    IF (ROW_COUNT = 0) THEN
      EXCEPTION NO_WAREHOUSE 'payment: no district ' || :D_ID || ' of warehouse ' || :W_ID;
    ATTEMPT = -1;
    WHEN GDSCODE DEADLOCK DO IF (RETRY_GIVES_UP(ATTEMPT, STARTED)) THEN EXCEPTION; ELSE ATTEMPT = ATTEMPT + 1;
  END

  C_ID_OUT = C_ID;
  IF (C_ID = 0) THEN
    EXECUTE PROCEDURE CUSTOMER_BY_NAME (:C_W_ID, :C_D_ID, :C_LAST) RETURNING_VALUES :C_ID_OUT;

  /* Bad credit (C_CREDIT 'BC'): the payment goes in front of C_DATA, which
     keeps its 500 characters; C_DATA is shown only for such customers. */
  ATTEMPT = 0;
  WHILE (ATTEMPT >= 0) DO
  BEGIN
    STARTED = CAST('NOW' AS TIMESTAMP);
    UPDATE CUSTOMER SET
        C_BALANCE = C_BALANCE - :H_AMOUNT,
        C_YTD_PAYMENT = C_YTD_PAYMENT + :H_AMOUNT,
        C_PAYMENT_CNT = C_PAYMENT_CNT + 1,
        C_DATA = IIF(C_CREDIT = 'BC',
                     SUBSTRING((:C_ID_OUT || ' ' || :C_D_ID || ' ' || :C_W_ID || ' ' || :D_ID ||
                                ' ' || :W_ID || ' ' || :H_AMOUNT || ' ') || C_DATA FROM 1 FOR 500),
                     C_DATA)
      WHERE C_W_ID = :C_W_ID AND C_D_ID = :C_D_ID AND C_ID = :C_ID_OUT
      RETURNING C_FIRST, C_MIDDLE, C_LAST, C_STREET_1, C_STREET_2, C_CITY, C_STATE, C_ZIP,
                C_PHONE, C_SINCE, C_CREDIT, C_CREDIT_LIM, C_DISCOUNT, C_BALANCE, C_DATA
      INTO :C_FIRST, :C_MIDDLE, :C_LAST_OUT, :C_STREET_1, :C_STREET_2, :C_CITY, :C_STATE,
           :C_ZIP, :C_PHONE, :C_SINCE, :C_CREDIT, :C_CREDIT_LIM, :C_DISCOUNT, :C_BALANCE,
           :C_DATA;
    IF (ROW_COUNT = 0) THEN
      EXCEPTION NO_CUSTOMER 'payment: no customer ' || :C_ID_OUT || ' in district ' ||
        :C_D_ID || ' of warehouse ' || :C_W_ID;
    ATTEMPT = -1;
    WHEN GDSCODE DEADLOCK DO IF (RETRY_GIVES_UP(ATTEMPT, STARTED)) THEN EXCEPTION; ELSE ATTEMPT = ATTEMPT + 1;
  END
  IF (C_CREDIT <> 'BC') THEN
    C_DATA = '';

  ATTEMPT = 0;
  WHILE (ATTEMPT >= 0) DO
  BEGIN
    STARTED = CAST('NOW' AS TIMESTAMP);
    UPDATE WAREHOUSE SET W_YTD = W_YTD + :H_AMOUNT
      WHERE W_ID = :W_ID
      RETURNING W_NAME, W_STREET_1, W_STREET_2, W_CITY, W_STATE, W_ZIP
      INTO :W_NAME, :W_STREET_1, :W_STREET_2, :W_CITY, :W_STATE, :W_ZIP;
    IF (ROW_COUNT = 0) THEN
      EXCEPTION NO_WAREHOUSE 'payment: no warehouse ' || :W_ID;
    ATTEMPT = -1;
    WHEN GDSCODE DEADLOCK DO IF (RETRY_GIVES_UP(ATTEMPT, STARTED)) THEN EXCEPTION; ELSE ATTEMPT = ATTEMPT + 1;
  END

  H_DATE = CURRENT_TIMESTAMP;
  INSERT INTO HISTORY (H_C_ID, H_C_D_ID, H_C_W_ID, H_D_ID, H_W_ID, H_DATE, H_AMOUNT, H_DATA)
    VALUES (:C_ID_OUT, :C_D_ID, :C_W_ID, :D_ID, :W_ID, :H_DATE, :H_AMOUNT,
            TRIM(TRAILING FROM :W_NAME) || '    ' || TRIM(TRAILING FROM :D_NAME));
END^

/* Order-Status (clause 2.6.2.2): the customer, by number or by last name as in
   Payment, and the customer's most recent order; the driver reads its lines.
   A customer without orders answers order 0 (no lines), carrier 0 and the
   zero timestamp. */
CREATE PROCEDURE OSTAT1 (W_ID SMALLINT, D_ID SMALLINT, C_ID INTEGER, C_LAST CHAR(16))
RETURNS (
  C_ID_OUT INTEGER, C_FIRST CHAR(16), C_MIDDLE CHAR(2), C_LAST_OUT CHAR(16),
  C_BALANCE NUMERIC(18,2), O_ID INTEGER, O_ENTRY_D TIMESTAMP, O_CARRIER_ID SMALLINT)
AS
BEGIN
  C_ID_OUT = C_ID;
  IF (C_ID = 0) THEN
    EXECUTE PROCEDURE CUSTOMER_BY_NAME (:W_ID, :D_ID, :C_LAST) RETURNING_VALUES :C_ID_OUT;

  SELECT C_FIRST, C_MIDDLE, C_LAST, C_BALANCE FROM CUSTOMER
    WHERE C_W_ID = :W_ID AND C_D_ID = :D_ID AND C_ID = :C_ID_OUT
    INTO :C_FIRST, :C_MIDDLE, :C_LAST_OUT, :C_BALANCE;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION NO_CUSTOMER 'ostat1: no customer ' || :C_ID_OUT || ' in district ' || :D_ID ||
      ' of warehouse ' || :W_ID;

  O_ID = 0;
  O_ENTRY_D = TIMESTAMP '1858-11-17 00:00:00';
  O_CARRIER_ID = 0;
  SELECT FIRST 1 O_ID, O_ENTRY_D, O_CARRIER_ID FROM ORDERS
    WHERE O_W_ID = :W_ID AND O_D_ID = :D_ID AND O_C_ID = :C_ID_OUT
    ORDER BY O_ID DESC
    INTO :O_ID, :O_ENTRY_D, :O_CARRIER_ID;
END^

/* Delivery (clause 2.7.4.2), the whole warehouse in one call: for each of the
   10 districts the oldest undelivered order, if there is one. SKIPPED counts
   the districts that had none; O_ID_01 .. O_ID_10 answer the order delivered
   in districts 1 .. 10, 0 for a skipped district: what the result of a
   deferred Delivery records (clause 2.7.2.2). DELIVERED_LINES counts the
   order lines given a delivery date and DELIVERED_AMOUNT sums their
   OL_AMOUNT, which is what the customers were credited: the driver's audit
   sets them against the database. A caller may leave the outputs unread
   (execute the call without an output area). */
CREATE PROCEDURE DELIVERY (W_ID SMALLINT, O_CARRIER_ID SMALLINT)
RETURNS (SKIPPED SMALLINT,
         O_ID_01 INTEGER, O_ID_02 INTEGER, O_ID_03 INTEGER, O_ID_04 INTEGER, O_ID_05 INTEGER,
         O_ID_06 INTEGER, O_ID_07 INTEGER, O_ID_08 INTEGER, O_ID_09 INTEGER, O_ID_10 INTEGER,
         DELIVERED_LINES INTEGER, DELIVERED_AMOUNT NUMERIC(18,2))
AS
DECLARE VARIABLE ATTEMPT INTEGER;
DECLARE VARIABLE STARTED TIMESTAMP;
DECLARE VARIABLE UPDATED INTEGER;
DECLARE VARIABLE D_ID SMALLINT;
DECLARE VARIABLE O_ID INTEGER;
DECLARE VARIABLE C_ID INTEGER;
DECLARE VARIABLE AMOUNT NUMERIC(18,2);
DECLARE VARIABLE NOW TIMESTAMP;
BEGIN
  SKIPPED = 0;
  DELIVERED_LINES = 0;
  DELIVERED_AMOUNT = 0;
  O_ID_01 = 0; O_ID_02 = 0; O_ID_03 = 0; O_ID_04 = 0; O_ID_05 = 0;
  O_ID_06 = 0; O_ID_07 = 0; O_ID_08 = 0; O_ID_09 = 0; O_ID_10 = 0;
  NOW = CURRENT_TIMESTAMP;
  D_ID = 1;
  WHILE (D_ID <= 10) DO
  BEGIN
    /* Take the oldest new order by deleting it. When a concurrent Delivery
       took it first, the DELETE finds 0 rows, or fails with "cannot update
       erased record" (GDSCODE random) or an update conflict (GDSCODE
       deadlock) when it queued behind another; then the next oldest is tried.
       The attempts that failed count toward the retry limits. */
    ATTEMPT = 0;
    UPDATED = 0;
    WHILE (UPDATED = 0) DO
    BEGIN
      O_ID = NULL;
      SELECT FIRST 1 NO_O_ID FROM NEW_ORDER
        WHERE NO_W_ID = :W_ID AND NO_D_ID = :D_ID
        ORDER BY NO_O_ID
        INTO :O_ID;
      IF (O_ID IS NULL) THEN LEAVE;
      STARTED = CAST('NOW' AS TIMESTAMP);
      DELETE FROM NEW_ORDER WHERE NO_W_ID = :W_ID AND NO_D_ID = :D_ID AND NO_O_ID = :O_ID;
      UPDATED = ROW_COUNT;
      WHEN GDSCODE DEADLOCK, GDSCODE RANDOM DO
        IF (RETRY_GIVES_UP(ATTEMPT, STARTED)) THEN EXCEPTION; ELSE ATTEMPT = ATTEMPT + 1;
    END

    IF (O_ID IS NULL) THEN
      SKIPPED = SKIPPED + 1;
    ELSE
    BEGIN
      IF (D_ID = 1) THEN O_ID_01 = O_ID;
      ELSE IF (D_ID = 2) THEN O_ID_02 = O_ID;
      ELSE IF (D_ID = 3) THEN O_ID_03 = O_ID;
      ELSE IF (D_ID = 4) THEN O_ID_04 = O_ID;
      ELSE IF (D_ID = 5) THEN O_ID_05 = O_ID;
      ELSE IF (D_ID = 6) THEN O_ID_06 = O_ID;
      ELSE IF (D_ID = 7) THEN O_ID_07 = O_ID;
      ELSE IF (D_ID = 8) THEN O_ID_08 = O_ID;
      ELSE IF (D_ID = 9) THEN O_ID_09 = O_ID;
      ELSE O_ID_10 = O_ID;
      UPDATE ORDERS SET O_CARRIER_ID = :O_CARRIER_ID
        WHERE O_W_ID = :W_ID AND O_D_ID = :D_ID AND O_ID = :O_ID
        RETURNING O_C_ID INTO :C_ID;
      UPDATE ORDER_LINE SET OL_DELIVERY_D = :NOW
        WHERE OL_W_ID = :W_ID AND OL_D_ID = :D_ID AND OL_O_ID = :O_ID;
      DELIVERED_LINES = DELIVERED_LINES + ROW_COUNT;
      SELECT COALESCE(SUM(OL_AMOUNT), 0) FROM ORDER_LINE
        WHERE OL_W_ID = :W_ID AND OL_D_ID = :D_ID AND OL_O_ID = :O_ID
        INTO :AMOUNT;
      DELIVERED_AMOUNT = DELIVERED_AMOUNT + AMOUNT;
      ATTEMPT = 0;
      WHILE (ATTEMPT >= 0) DO
      BEGIN
        STARTED = CAST('NOW' AS TIMESTAMP);
        UPDATE CUSTOMER SET
            C_BALANCE = C_BALANCE + :AMOUNT,
            C_DELIVERY_CNT = C_DELIVERY_CNT + 1
          WHERE C_W_ID = :W_ID AND C_D_ID = :D_ID AND C_ID = :C_ID;
        ATTEMPT = -1;
        WHEN GDSCODE DEADLOCK DO IF (RETRY_GIVES_UP(ATTEMPT, STARTED)) THEN EXCEPTION; ELSE ATTEMPT = ATTEMPT + 1;
      END
    END
    D_ID = D_ID + 1;
  END
END^

/* Stock-Level (clause 2.8.2.2): the number of distinct items of the district's
   last 20 orders whose stock in the warehouse is below the threshold. */
CREATE PROCEDURE SLEV (W_ID SMALLINT, D_ID SMALLINT, THRESHOLD INTEGER)
RETURNS (LOW_STOCK INTEGER)
AS
DECLARE VARIABLE NEXT_O_ID INTEGER;
BEGIN
  LOW_STOCK = 0;
  SELECT D_NEXT_O_ID FROM DISTRICT WHERE D_W_ID = :W_ID AND D_ID = :D_ID INTO :NEXT_O_ID;
  IF (ROW_COUNT = 0) THEN
    EXCEPTION NO_WAREHOUSE 'slev: no district ' || :D_ID || ' of warehouse ' || :W_ID;
  SELECT COUNT(DISTINCT S.S_I_ID)
    FROM ORDER_LINE OL
    JOIN STOCK S ON S.S_W_ID = :W_ID AND S.S_I_ID = OL.OL_I_ID
    WHERE OL.OL_W_ID = :W_ID AND OL.OL_D_ID = :D_ID
      AND OL.OL_O_ID >= :NEXT_O_ID - 20 AND OL.OL_O_ID < :NEXT_O_ID
      AND S.S_QUANTITY < :THRESHOLD
    INTO :LOW_STOCK;
END^

SET TERM ; ^
COMMIT;
