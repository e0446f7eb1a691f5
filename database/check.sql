/* The consistency conditions of TPC-C clause 3.3.2, as database/check.sh runs
   them: one result row per condition, "clause|name|violating rows".

   Everything runs in one read-only snapshot transaction, so a check taken
   while the driver runs sees one consistent state. The schema has no NULLs:
   O_CARRIER_ID 0 and OL_DELIVERY_D = 1858-11-17 00:00:00 (the zero timestamp)
   stand for the standard's NULL ("not delivered").

   3.3.2.2 and 3.3.2.3 compare with max(NO_O_ID) and min(NO_O_ID); a district
   without any new order has none, and only its D_NEXT_O_ID - 1 = max(O_ID) is
   checked. 3.3.2.11 is stated by the standard for the initial population
   ((count of ORDERS) - (count of NEW_ORDER) = 2100 + sum(C_DELIVERY_CNT)
   there); as every Delivery moves one order out of NEW_ORDER and adds one
   delivery to a customer of the district, the value count(ORDERS) -
   count(NEW_ORDER) - sum(C_DELIVERY_CNT) of each district stays the number of
   delivered orders the load made, which C_DELIVERY_CNT does not count: 2100
   at normal scale and 0 at tiny scale, where the loader delivers no order.
   The scale is read from ITEM, which no transaction changes: 100000 rows at
   normal scale, fewer at tiny scale (100) and in smaller test databases. Its
   violating rows are the districts whose value differs from that of the scale.

   3.3.2.8 and 3.3.2.9 take the same scale into account. The loader writes
   W_YTD 300000.00 and D_YTD 30000.00 at either scale, but the history it
   writes has one payment of 10.00 per customer: 30000.00 per district at
   normal scale, matching D_YTD, and 300.00 per district at tiny scale (30
   customers), where ITEM holds exactly 100 rows. There the load leaves
   W_YTD - sum(H_AMOUNT) = 297000.00 per warehouse and D_YTD - sum(H_AMOUNT)
   = 29700.00 per district, and every Payment adds its amount to both sides;
   so at tiny scale those differences are the conditions, elsewhere zero.
   The loaded rows stay as the loader writes them.

   After the twelve come the kit's own conditions ("kit.N"), which check what
   the transactions write into rows where only the rows can tell: stock stays
   between 10 and 100 (the loader writes 10 to 100, and New-Order's refill
   rule keeps it there); the lines of orders entered after the load (order
   numbers above the district's customers, one loaded order each) carry
   quantity times price and the district's S_DIST_xx of their stock; the
   HISTORY rows a Payment writes carry W_NAME, 4 spaces and D_NAME (a loaded
   row has an amount of 10.00 and a text without a space); a customer of bad
   credit paid for after the load (C_PAYMENT_CNT above the loaded 1) carries
   one of its payments at the front of C_DATA. A price changed by hand after
   orders were entered makes their lines fail kit.2: no transaction changes
   I_PRICE. */

SET HEADING OFF;
SET TRANSACTION READ ONLY ISOLATION LEVEL SNAPSHOT;

/* 3.3.2.1: W_YTD = sum(D_YTD) of the warehouse's districts. */
SELECT '3.3.2.1|W_YTD = sum(D_YTD)|' || COUNT(*) FROM WAREHOUSE W
 WHERE W.W_YTD IS DISTINCT FROM (SELECT SUM(D.D_YTD) FROM DISTRICT D WHERE D.D_W_ID = W.W_ID);

/* 3.3.2.2: D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID) of the district. */
SELECT '3.3.2.2|D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID)|' || COUNT(*) FROM DISTRICT D
 WHERE D.D_NEXT_O_ID - 1 IS DISTINCT FROM
         (SELECT MAX(O.O_ID) FROM ORDERS O WHERE O.O_W_ID = D.D_W_ID AND O.O_D_ID = D.D_ID)
    OR D.D_NEXT_O_ID - 1 <>
         COALESCE((SELECT MAX(N.NO_O_ID) FROM NEW_ORDER N
                    WHERE N.NO_W_ID = D.D_W_ID AND N.NO_D_ID = D.D_ID), D.D_NEXT_O_ID - 1);

/* 3.3.2.3: max(NO_O_ID) - min(NO_O_ID) + 1 = the district's number of new orders. */
SELECT '3.3.2.3|max(NO_O_ID) - min(NO_O_ID) + 1 = count(NEW_ORDER)|' || COUNT(*) FROM (
  SELECT NO_W_ID, NO_D_ID FROM NEW_ORDER GROUP BY NO_W_ID, NO_D_ID
  HAVING MAX(NO_O_ID) - MIN(NO_O_ID) + 1 <> COUNT(*));

/* 3.3.2.4: sum(O_OL_CNT) = the district's number of order lines. */
SELECT '3.3.2.4|sum(O_OL_CNT) = count(ORDER_LINE)|' || COUNT(*) FROM DISTRICT D
 WHERE (SELECT COALESCE(SUM(O.O_OL_CNT), 0) FROM ORDERS O
         WHERE O.O_W_ID = D.D_W_ID AND O.O_D_ID = D.D_ID) <>
       (SELECT COUNT(*) FROM ORDER_LINE L WHERE L.OL_W_ID = D.D_W_ID AND L.OL_D_ID = D.D_ID);

/* 3.3.2.5: an order is undelivered (carrier 0) exactly when it has a
   NEW_ORDER row; a NEW_ORDER row without its order counts as well. */
SELECT '3.3.2.5|O_CARRIER_ID = 0 iff a NEW_ORDER row exists|' ||
       ((SELECT COUNT(*) FROM ORDERS O
          WHERE (O.O_CARRIER_ID = 0) IS DISTINCT FROM
                (EXISTS (SELECT 1 FROM NEW_ORDER N WHERE N.NO_W_ID = O.O_W_ID
                            AND N.NO_D_ID = O.O_D_ID AND N.NO_O_ID = O.O_ID)))
        + (SELECT COUNT(*) FROM NEW_ORDER N
            WHERE NOT EXISTS (SELECT 1 FROM ORDERS O WHERE O.O_W_ID = N.NO_W_ID
                                 AND O.O_D_ID = N.NO_D_ID AND O.O_ID = N.NO_O_ID)))
  FROM RDB$DATABASE;

/* 3.3.2.6: O_OL_CNT = the order's number of order lines. */
SELECT '3.3.2.6|O_OL_CNT = count(ORDER_LINE) of the order|' || COUNT(*) FROM ORDERS O
 WHERE O.O_OL_CNT <> (SELECT COUNT(*) FROM ORDER_LINE L
                       WHERE L.OL_W_ID = O.O_W_ID AND L.OL_D_ID = O.O_D_ID AND L.OL_O_ID = O.O_ID);

/* 3.3.2.7: a line is undelivered (zero timestamp) exactly when its order is
   (carrier 0); a line without its order counts as well. */
SELECT '3.3.2.7|OL_DELIVERY_D zero iff O_CARRIER_ID = 0|' || COUNT(*)
  FROM ORDER_LINE L
  LEFT JOIN ORDERS O ON O.O_W_ID = L.OL_W_ID AND O.O_D_ID = L.OL_D_ID AND O.O_ID = L.OL_O_ID
 WHERE O.O_ID IS NULL
    OR (L.OL_DELIVERY_D = TIMESTAMP '1858-11-17 00:00:00') <> (O.O_CARRIER_ID = 0);

/* 3.3.2.8: W_YTD = sum(H_AMOUNT) of the warehouse, plus what a tiny-scale
   load leaves between them (see the head of this file). */
SELECT '3.3.2.8|W_YTD = sum(H_AMOUNT)|' || COUNT(*) FROM (
  SELECT W, SUM(A) TOTAL FROM (
    SELECT W_ID W, W_YTD A FROM WAREHOUSE
    UNION ALL
    SELECT H_W_ID, -H_AMOUNT FROM HISTORY)
  GROUP BY W HAVING SUM(A) <> IIF((SELECT COUNT(*) FROM ITEM) = 100, 297000.00, 0));

/* 3.3.2.9: D_YTD = sum(H_AMOUNT) of the district, plus what a tiny-scale
   load leaves between them. */
SELECT '3.3.2.9|D_YTD = sum(H_AMOUNT)|' || COUNT(*) FROM (
  SELECT W, D, SUM(A) TOTAL FROM (
    SELECT D_W_ID W, D_ID D, D_YTD A FROM DISTRICT
    UNION ALL
    SELECT H_W_ID, H_D_ID, -H_AMOUNT FROM HISTORY)
  GROUP BY W, D HAVING SUM(A) <> IIF((SELECT COUNT(*) FROM ITEM) = 100, 29700.00, 0));

/* 3.3.2.11: count(ORDERS) - count(NEW_ORDER) - sum(C_DELIVERY_CNT) of every
   district is the number of orders the load delivered (see the head of this
   file). */
SELECT '3.3.2.11|count(ORDERS) - count(NEW_ORDER) = delivered at load + sum(C_DELIVERY_CNT)|' ||
       COUNT(*)
  FROM DISTRICT D
 WHERE (SELECT COUNT(*) FROM ORDERS O WHERE O.O_W_ID = D.D_W_ID AND O.O_D_ID = D.D_ID)
     - (SELECT COUNT(*) FROM NEW_ORDER N WHERE N.NO_W_ID = D.D_W_ID AND N.NO_D_ID = D.D_ID)
     - (SELECT COALESCE(SUM(C.C_DELIVERY_CNT), 0) FROM CUSTOMER C
         WHERE C.C_W_ID = D.D_W_ID AND C.C_D_ID = D.D_ID)
    <> IIF((SELECT COUNT(*) FROM ITEM) >= 100000, 2100, 0);

/* 3.3.2.10: C_BALANCE = sum(OL_AMOUNT of delivered lines) - sum(H_AMOUNT) of
   the customer; 3.3.2.12: C_BALANCE + C_YTD_PAYMENT = sum(OL_AMOUNT of
   delivered lines). One pass for both: per customer, the sum of the terms of
   each equation must be zero. */
SELECT '3.3.2.10|C_BALANCE = sum(delivered OL_AMOUNT) - sum(H_AMOUNT)|' ||
       COALESCE(SUM(IIF(V10 <> 0, 1, 0)), 0) ||
       ASCII_CHAR(10) ||
       '3.3.2.12|C_BALANCE + C_YTD_PAYMENT = sum(delivered OL_AMOUNT)|' ||
       COALESCE(SUM(IIF(V12 <> 0, 1, 0)), 0)
  FROM (
  SELECT W, D, CI, SUM(A10) V10, SUM(A12) V12 FROM (
    SELECT C_W_ID W, C_D_ID D, C_ID CI, C_BALANCE A10, C_BALANCE + C_YTD_PAYMENT A12
      FROM CUSTOMER
    UNION ALL
    SELECT O.O_W_ID, O.O_D_ID, O.O_C_ID, -L.OL_AMOUNT, -L.OL_AMOUNT
      FROM ORDERS O JOIN ORDER_LINE L
        ON L.OL_W_ID = O.O_W_ID AND L.OL_D_ID = O.O_D_ID AND L.OL_O_ID = O.O_ID
     WHERE L.OL_DELIVERY_D <> TIMESTAMP '1858-11-17 00:00:00'
    UNION ALL
    SELECT H_C_W_ID, H_C_D_ID, H_C_ID, H_AMOUNT, 0 FROM HISTORY)
  GROUP BY W, D, CI);

/* kit.1: S_QUANTITY between 10 and 100. */
SELECT 'kit.1|S_QUANTITY between 10 and 100|' || COUNT(*) FROM STOCK
 WHERE S_QUANTITY < 10 OR S_QUANTITY > 100;

/* kit.2 and kit.3: the lines of the orders entered after the load. */
SELECT 'kit.2|OL_AMOUNT = OL_QUANTITY x I_PRICE of lines entered after the load|' ||
       COALESCE(SUM(IIF(L.OL_AMOUNT <> L.OL_QUANTITY * I.I_PRICE, 1, 0)), 0) ||
       ASCII_CHAR(10) ||
       'kit.3|OL_DIST_INFO = S_DIST_xx of the stock, lines entered after the load|' ||
       COALESCE(SUM(IIF(S.S_I_ID IS NULL OR L.OL_DIST_INFO IS DISTINCT FROM
                          DECODE(L.OL_D_ID, 1, S.S_DIST_01, 2, S.S_DIST_02, 3, S.S_DIST_03,
                                 4, S.S_DIST_04, 5, S.S_DIST_05, 6, S.S_DIST_06,
                                 7, S.S_DIST_07, 8, S.S_DIST_08, 9, S.S_DIST_09, S.S_DIST_10),
                        1, 0)), 0)
  FROM (SELECT C_W_ID, C_D_ID, COUNT(*) LOADED FROM CUSTOMER GROUP BY C_W_ID, C_D_ID) C
  JOIN ORDER_LINE L ON L.OL_W_ID = C.C_W_ID AND L.OL_D_ID = C.C_D_ID AND L.OL_O_ID > C.LOADED
  LEFT JOIN ITEM I ON I.I_ID = L.OL_I_ID
  LEFT JOIN STOCK S ON S.S_W_ID = L.OL_SUPPLY_W_ID AND S.S_I_ID = L.OL_I_ID;

/* kit.4: H_DATA = W_NAME || 4 spaces || D_NAME of the rows Payments wrote. */
SELECT 'kit.4|H_DATA = W_NAME + 4 spaces + D_NAME of payments after the load|' || COUNT(*)
  FROM HISTORY H
  JOIN WAREHOUSE W ON W.W_ID = H.H_W_ID
  JOIN DISTRICT D ON D.D_W_ID = H.H_W_ID AND D.D_ID = H.H_D_ID
 WHERE H.H_DATA <> TRIM(TRAILING FROM W.W_NAME) || '    ' || TRIM(TRAILING FROM D.D_NAME)
   AND NOT (H.H_AMOUNT = 10.00 AND POSITION(' ' IN TRIM(TRAILING FROM H.H_DATA)) = 0);

/* kit.5: a BC customer paid for after the load carries a payment of its own
   (C_ID C_D_ID C_W_ID D_ID W_ID H_AMOUNT) at the front of C_DATA. */
SELECT 'kit.5|C_DATA of BC customers paid after the load starts with a payment|' || COUNT(*)
  FROM (
  SELECT C.C_W_ID, C.C_D_ID, C.C_ID,
         MAX(IIF(H.H_C_ID IS NOT NULL AND
                 C.C_DATA STARTING WITH (H.H_C_ID || ' ' || H.H_C_D_ID || ' ' || H.H_C_W_ID ||
                                         ' ' || H.H_D_ID || ' ' || H.H_W_ID || ' ' ||
                                         H.H_AMOUNT || ' '), 1, 0)) M
    FROM CUSTOMER C
    LEFT JOIN HISTORY H ON H.H_C_W_ID = C.C_W_ID AND H.H_C_D_ID = C.C_D_ID AND H.H_C_ID = C.C_ID
   WHERE C.C_CREDIT = 'BC' AND C.C_PAYMENT_CNT > 1
   GROUP BY C.C_W_ID, C.C_D_ID, C.C_ID)
 WHERE M = 0;

COMMIT;
