/* A small, consistent benchmark population for the database tests: every
   consistency condition of clause 3.3.2 holds, and each profile finds what it
   needs. Run with isql into a database made by database/create.sh.

   Warehouses 1 and 2 (W_TAX 0.1000 and 0.0500, names WH1, WH2), 10 districts
   each (D_TAX 0.0200, names DIST<w>-<d>, D_NEXT_O_ID 4), 4 customers per
   district (discount 0.0<c>00, balance -10.00, one payment of 10.00 in
   HISTORY), 20 items (I_PRICE = I_ID, in units of 1.00), stock for every item
   in both warehouses (S_QUANTITY = 10 + 4 * I_ID, except the rows changed
   below).

   Orders: every district has orders 1 to 3, of 3 lines each, for customers 1,
   2 and 3 (in warehouse 1 district 1: customers 1, 2 and 1). Order 1 is
   delivered (carrier 5, amounts 0, a delivery date, its customer's
   C_DELIVERY_CNT 1), orders 2 and 3 are new orders (carrier 0, zero
   timestamp); in warehouse 1 district 10 all three are delivered, so it has no
   new order. Line j of order o of district d supplies item
   MOD(3 * d + 5 * o + j, 20) + 1 from the home warehouse; undelivered lines
   cost j * 1.11.

   Special rows:
     - warehouse 1 district 1: customers 2, 3 and 4 are all named SAME, with
       first names CCC, AAA and BBB (by name: the 2nd of 3 in C_FIRST order is
       customer 4); customer 1 is named ABLE and has credit BC with a C_DATA
       of 495 characters;
     - warehouse 1 district 2: customers 1 and 2 are named PAIR, first names
       YYY and XXX (by name: the 1st of 2 is customer 2);
     - stock of warehouse 1: item 5 holds 50, item 6 holds 12; warehouse 2,
       item 6 holds 12; items 1 and 2 carry ORIGINAL in I_DATA, warehouse 1's
       stock of items 1 and 3 in S_DATA (so item 1 is brand 'B'). */

SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE W SMALLINT;
DECLARE D SMALLINT;
DECLARE C INTEGER;
DECLARE O INTEGER;
DECLARE J SMALLINT;
DECLARE I INTEGER;
DECLARE CUST INTEGER;
DECLARE DELIVERED SMALLINT;
BEGIN
  I = 1;
  WHILE (I <= 20) DO
  BEGIN
    INSERT INTO ITEM (I_ID, I_IM_ID, I_NAME, I_PRICE, I_DATA)
      VALUES (:I, :I + 100, 'ITEM' || :I, :I,
              IIF(:I <= 2, 'data ORIGINAL ' || :I, 'item data ' || :I));
    I = I + 1;
  END

  W = 1;
  WHILE (W <= 2) DO
  BEGIN
    INSERT INTO WAREHOUSE (W_ID, W_NAME, W_STREET_1, W_STREET_2, W_CITY, W_STATE, W_ZIP,
                           W_TAX, W_YTD)
      VALUES (:W, 'WH' || :W, 'W STREET 1', 'W STREET 2', 'W CITY', 'WS', '123411111',
              IIF(:W = 1, 0.1000, 0.0500), 400.00);
    I = 1;
    WHILE (I <= 20) DO
    BEGIN
      INSERT INTO STOCK (S_I_ID, S_W_ID, S_QUANTITY, S_DIST_01, S_DIST_02, S_DIST_03,
                         S_DIST_04, S_DIST_05, S_DIST_06, S_DIST_07, S_DIST_08, S_DIST_09,
                         S_DIST_10, S_YTD, S_ORDER_CNT, S_REMOTE_CNT, S_DATA)
        VALUES (:I, :W, 10 + 4 * :I,
                'S' || :W || '-' || :I || '-D01', 'S' || :W || '-' || :I || '-D02',
                'S' || :W || '-' || :I || '-D03', 'S' || :W || '-' || :I || '-D04',
                'S' || :W || '-' || :I || '-D05', 'S' || :W || '-' || :I || '-D06',
                'S' || :W || '-' || :I || '-D07', 'S' || :W || '-' || :I || '-D08',
                'S' || :W || '-' || :I || '-D09', 'S' || :W || '-' || :I || '-D10',
                0, 0, 0,
                IIF(:W = 1 AND :I IN (1, 3), 'stock ORIGINAL ' || :I, 'stock data ' || :I));
      I = I + 1;
    END
    D = 1;
    WHILE (D <= 10) DO
    BEGIN
      INSERT INTO DISTRICT (D_ID, D_W_ID, D_NAME, D_STREET_1, D_STREET_2, D_CITY, D_STATE,
                            D_ZIP, D_TAX, D_YTD, D_NEXT_O_ID)
        VALUES (:D, :W, 'DIST' || :W || '-' || :D, 'D STREET 1', 'D STREET 2', 'D CITY', 'DS',
                '567811111', 0.0200, 40.00, 4);
      C = 1;
      WHILE (C <= 4) DO
      BEGIN
        INSERT INTO CUSTOMER (C_ID, C_D_ID, C_W_ID, C_FIRST, C_MIDDLE, C_LAST, C_STREET_1,
                              C_STREET_2, C_CITY, C_STATE, C_ZIP, C_PHONE, C_SINCE, C_CREDIT,
                              C_CREDIT_LIM, C_DISCOUNT, C_BALANCE, C_YTD_PAYMENT,
                              C_PAYMENT_CNT, C_DELIVERY_CNT, C_DATA)
          VALUES (:C, :D, :W, 'FIRST' || :C, 'OE', 'LAST' || :C, 'C STREET 1', 'C STREET 2',
                  'C CITY', 'CS', '901211111', '0123456789012345',
                  TIMESTAMP '2020-01-02 03:04:05', 'GC', 50000.00, :C * 0.01, -10.00, 10.00,
                  1, 0, 'customer data ' || :W || '-' || :D || '-' || :C);
        INSERT INTO HISTORY (H_C_ID, H_C_D_ID, H_C_W_ID, H_D_ID, H_W_ID, H_DATE, H_AMOUNT,
                             H_DATA)
          VALUES (:C, :D, :W, :D, :W, TIMESTAMP '2020-01-02 03:04:05', 10.00, 'loaded');
        C = C + 1;
      END
      O = 1;
      WHILE (O <= 3) DO
      BEGIN
        CUST = IIF(:W = 1 AND :D = 1 AND :O = 3, 1, :O);
        DELIVERED = IIF(:O = 1 OR (:W = 1 AND :D = 10), 1, 0);
        INSERT INTO ORDERS (O_ID, O_D_ID, O_W_ID, O_C_ID, O_ENTRY_D, O_CARRIER_ID, O_OL_CNT,
                            O_ALL_LOCAL)
          VALUES (:O, :D, :W, :CUST, TIMESTAMP '2020-01-03 00:00:00', IIF(:DELIVERED = 1, 5, 0),
                  3, 1);
        IF (DELIVERED = 1) THEN
          UPDATE CUSTOMER SET C_DELIVERY_CNT = C_DELIVERY_CNT + 1
            WHERE C_W_ID = :W AND C_D_ID = :D AND C_ID = :CUST;
        ELSE
          INSERT INTO NEW_ORDER (NO_O_ID, NO_D_ID, NO_W_ID) VALUES (:O, :D, :W);
        J = 1;
        WHILE (J <= 3) DO
        BEGIN
          INSERT INTO ORDER_LINE (OL_O_ID, OL_D_ID, OL_W_ID, OL_NUMBER, OL_I_ID,
                                  OL_SUPPLY_W_ID, OL_DELIVERY_D, OL_QUANTITY, OL_AMOUNT,
                                  OL_DIST_INFO)
            VALUES (:O, :D, :W, :J, MOD(3 * :D + 5 * :O + :J, 20) + 1, :W,
                    IIF(:DELIVERED = 1, TIMESTAMP '2020-01-04 00:00:00',
                        TIMESTAMP '1858-11-17 00:00:00'),
                    5, IIF(:DELIVERED = 1, 0, :J * 1.11), 'dist info ' || :O || '-' || :J);
          J = J + 1;
        END
        O = O + 1;
      END
      D = D + 1;
    END
    W = W + 1;
  END

  UPDATE CUSTOMER SET C_LAST = 'ABLE', C_CREDIT = 'BC',
      C_DATA = 'BCDATA' || LPAD('', 486, '.') || 'END'
    WHERE C_W_ID = 1 AND C_D_ID = 1 AND C_ID = 1;
  UPDATE CUSTOMER SET C_LAST = 'SAME', C_FIRST = 'CCC' WHERE C_W_ID = 1 AND C_D_ID = 1 AND C_ID = 2;
  UPDATE CUSTOMER SET C_LAST = 'SAME', C_FIRST = 'AAA' WHERE C_W_ID = 1 AND C_D_ID = 1 AND C_ID = 3;
  UPDATE CUSTOMER SET C_LAST = 'SAME', C_FIRST = 'BBB' WHERE C_W_ID = 1 AND C_D_ID = 1 AND C_ID = 4;
  UPDATE CUSTOMER SET C_LAST = 'PAIR', C_FIRST = 'YYY' WHERE C_W_ID = 1 AND C_D_ID = 2 AND C_ID = 1;
  UPDATE CUSTOMER SET C_LAST = 'PAIR', C_FIRST = 'XXX' WHERE C_W_ID = 1 AND C_D_ID = 2 AND C_ID = 2;
  UPDATE STOCK SET S_QUANTITY = 50 WHERE S_W_ID = 1 AND S_I_ID = 5;
  UPDATE STOCK SET S_QUANTITY = 12 WHERE S_W_ID = 1 AND S_I_ID = 6;
  UPDATE STOCK SET S_QUANTITY = 12 WHERE S_W_ID = 2 AND S_I_ID = 6;
END^
SET TERM ; ^
COMMIT;
