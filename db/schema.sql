-- Accounting database of one fiscal year (BRIX<year>.FDB).
-- Firebird, SQL dialect 3, default character set WIN1252.
--
-- Applied statement by statement by db::applySchema (db/schema.h): statements
-- end with the current terminator (";" at first); "SET TERM x ;" changes it,
-- as in isql, so the procedure bodies can hold ";".
--
-- Conventions of the product's tables:
--   * money is NUMERIC(15,2); dates are DATE;
--   * names that users search or compare use COLLATE WIN_PTBR (accent and
--     case insensitive);
--   * codes (revenue CODRE "1112.02.00", economic category CATEC "3.1.90.11",
--     accounting BALCO "31110...") are plain text matched by prefix with LIKE;
--   * the reports paste conditions that name some columns without a table
--     alias ("codre", "catec", "tipo", "balco", "datae", "dtlan", "produ"...),
--     so a column name is used only in the tables where those conditions
--     expect it (e.g. RECEIT has no TIPO, DESALD has no CATEC, VIEWLIQ has
--     only PKLIQ/PKEMP/VADEM/DATAE).

-- Client record: exactly one row.
CREATE TABLE CADCLI (
  CODCLI    INTEGER NOT NULL PRIMARY KEY,
  CLNT1     VARCHAR(80) COLLATE WIN_PTBR,
  CLNT2     VARCHAR(80) COLLATE WIN_PTBR,
  CID       VARCHAR(60) COLLATE WIN_PTBR,
  UF        CHAR(2),
  CNPJ      VARCHAR(18),
  MEXER     CHAR(4) NOT NULL,
  PREN      VARCHAR(60) COLLATE WIN_PTBR,
  PRE       VARCHAR(60) COLLATE WIN_PTBR,
  TESN      VARCHAR(60) COLLATE WIN_PTBR,
  TES       VARCHAR(60) COLLATE WIN_PTBR,
  CONN      VARCHAR(60) COLLATE WIN_PTBR,
  CON       VARCHAR(60) COLLATE WIN_PTBR
);

-- Module settings: exactly one row. RD 'T' shows reserve commitments.
CREATE TABLE PARAMEDU (
  CODPAR    INTEGER NOT NULL PRIMARY KEY,
  RD        CHAR(1) DEFAULT 'T' NOT NULL
);

-- Powers of the municipality ('01' legislative, '02' executive).
CREATE TABLE TABPODER (
  PODER     CHAR(2) NOT NULL PRIMARY KEY,
  NOME      VARCHAR(60) COLLATE WIN_PTBR
);

-- Entities. ADM 'D' direct / 'I' indirect administration.
-- TIPO: '1' executive, '2' chamber, '5' autarchy, '6' foundation,
-- '7' dependent public company, '8' own social-security regime.
CREATE TABLE TABEMPRESA (
  EMPRESA   INTEGER NOT NULL PRIMARY KEY,
  NOME      VARCHAR(100) COLLATE WIN_PTBR,
  ADM       CHAR(1) NOT NULL,
  TIPO      CHAR(1) NOT NULL,
  PODER     CHAR(2),
  CNPJ      VARCHAR(18)
);

CREATE TABLE TABFUNCAO (
  FUNCAO    VARCHAR(2) NOT NULL PRIMARY KEY,
  NOME      VARCHAR(80) COLLATE WIN_PTBR
);

CREATE TABLE TABSUBFUNCAO (
  SUBFUNCAO VARCHAR(3) NOT NULL PRIMARY KEY,
  NOME      VARCHAR(80) COLLATE WIN_PTBR
);

-- Resource links (destination of resources). CLASSE 'A' marks the resources
-- of the indirect administration.
CREATE TABLE VINCODIGO (
  VINGRUPO  INTEGER NOT NULL,
  VINCODIGO INTEGER NOT NULL,
  NOME      VARCHAR(100) COLLATE WIN_PTBR,
  EMPRESA   INTEGER,
  CLASSE    CHAR(1),
  CONSTRAINT PK_VINCODIGO PRIMARY KEY (VINGRUPO, VINCODIGO)
);

-- Revenue budget lines. TIPO: special class ('RD' refinancing, 'PR' own
-- social-security regime, 'TI' intragovernmental, 'FU' FUNDEF, 'CS'/'CP'/'CI'
-- insured contributions, 'CF' compensation, 'RP' cancelled unpaid
-- commitments, 'OD' other deductions, 'PV' privatisation).
CREATE TABLE RECDIS (
  FICHA     INTEGER NOT NULL PRIMARY KEY,
  CODRE     VARCHAR(20) NOT NULL,
  NOME      VARCHAR(120) COLLATE WIN_PTBR,
  TIPO      VARCHAR(2),
  TOTOR     NUMERIC(15,2) DEFAULT 0 NOT NULL,
  EMPRESA   INTEGER,
  EXTRA     CHAR(1) DEFAULT 'N' NOT NULL,
  VINGRUPO  INTEGER,
  VINCODIGO INTEGER,
  BALCO     VARCHAR(20)
);
CREATE INDEX IX_RECDIS_CODRE ON RECDIS (CODRE);

-- Receipts.
CREATE TABLE RECEIT (
  PKREC     INTEGER NOT NULL PRIMARY KEY,
  FICHA     INTEGER NOT NULL,
  VAREC     NUMERIC(15,2) NOT NULL,
  DTLAN     DATE NOT NULL,
  DTREC     DATE,
  HISTO     VARCHAR(120) COLLATE WIN_PTBR
);
CREATE INDEX IX_RECEIT_FICHA ON RECEIT (FICHA);
CREATE INDEX IX_RECEIT_DTLAN ON RECEIT (DTLAN);

-- Changes of the revenue forecast (signed).
CREATE TABLE RECALP (
  PKALT     INTEGER NOT NULL PRIMARY KEY,
  FICHA     INTEGER NOT NULL,
  VALOR     NUMERIC(15,2) NOT NULL,
  DTLAN     DATE NOT NULL
);
CREATE INDEX IX_RECALP_FICHA ON RECALP (FICHA);

-- Expense budget lines (appropriations).
CREATE TABLE DESDIS (
  FICHA     INTEGER NOT NULL PRIMARY KEY,
  DOTAC     NUMERIC(15,2) DEFAULT 0 NOT NULL,
  CATEC     VARCHAR(20) NOT NULL,
  FUNCAO    VARCHAR(2),
  SUBFUNCAO VARCHAR(3),
  CFPRO     VARCHAR(20),
  CODLO     VARCHAR(12),
  TIPO      VARCHAR(2),
  BALCO     VARCHAR(20),
  EMPRESA   INTEGER,
  EXTRA     CHAR(1) DEFAULT 'N' NOT NULL,
  VINGRUPO  INTEGER,
  VINCODIGO INTEGER,
  NOME      VARCHAR(120) COLLATE WIN_PTBR
);
CREATE INDEX IX_DESDIS_CATEC ON DESDIS (CATEC);
CREATE INDEX IX_DESDIS_FUNCAO ON DESDIS (FUNCAO, SUBFUNCAO);

-- Appropriation changes (signed). IE: 1 supplementary credit, 2 reduction,
-- 3 credit opened from the previous year's financial surplus, 4 transfer.
CREATE TABLE DESALD (
  PKALD     INTEGER NOT NULL PRIMARY KEY,
  FICHA     INTEGER NOT NULL,
  VALOR     NUMERIC(15,2) NOT NULL,
  DTLAN     DATE NOT NULL,
  IE        SMALLINT
);
CREATE INDEX IX_DESALD_FICHA ON DESALD (FICHA);

-- Commitments. TPEM: 'OR' ordinary, 'GL' global, 'ES' estimate,
-- 'RD' reserve of appropriation, 'AN' annulment (negative VADEM, PKEMPA =
-- the annulled commitment). A commitment drawn on a reserve has PKEMPA =
-- the reserve. TIPO: special class ('DJ' court decision of earlier
-- periods, 'ID' dismissal indemnity, 'DV' voluntary dismissal, 'IC'/'IF'
-- deductions of capital expenses...). ELEMENTO: element of expense, the
-- last two digits of CATEC.
CREATE TABLE DESPES (
  PKEMP     INTEGER NOT NULL PRIMARY KEY,
  PKEMPA    INTEGER,
  NEMPG     INTEGER NOT NULL,
  FICHA     INTEGER NOT NULL,
  VADEM     NUMERIC(15,2) NOT NULL,
  DATAE     DATE NOT NULL,
  TPEM      VARCHAR(2) NOT NULL,
  TIPO      VARCHAR(2),
  CATEC     VARCHAR(20),
  ELEMENTO  VARCHAR(2),
  CATEGORIA CHAR(1),
  PRODU     BLOB SUB_TYPE TEXT,
  VINGRUPO  INTEGER,
  VINCODIGO INTEGER,
  EVGRUPO   INTEGER,
  EVCODIGO  INTEGER,
  HISTO     VARCHAR(200) COLLATE WIN_PTBR,
  DOCUM     VARCHAR(20),
  VENCI     DATE,
  IE        SMALLINT,
  DTLIQ     DATE,
  LICIT     VARCHAR(20),
  PROC      VARCHAR(20),
  REQUI     VARCHAR(20),
  NUMLIC    VARCHAR(20),
  CODLO_ANT VARCHAR(12),
  CFPRO_ANT VARCHAR(20),
  CATEC_ANT VARCHAR(20),
  FORNECEDOR VARCHAR(100) COLLATE WIN_PTBR
);
CREATE INDEX IX_DESPES_FICHA ON DESPES (FICHA);
CREATE INDEX IX_DESPES_PKEMPA ON DESPES (PKEMPA);
CREATE INDEX IX_DESPES_DATAE ON DESPES (DATAE);
CREATE INDEX IX_DESPES_TPEM ON DESPES (TPEM);

-- Liquidations of commitments.
CREATE TABLE LIQUID (
  PKLIQ     INTEGER NOT NULL PRIMARY KEY,
  PKEMP     INTEGER NOT NULL,
  VALIQ     NUMERIC(15,2) NOT NULL,
  DTLIQ     DATE NOT NULL,
  DOCUM     VARCHAR(20)
);
CREATE INDEX IX_LIQUID_PKEMP ON LIQUID (PKEMP);

-- Payments of liquidated commitments.
CREATE TABLE PAGAME (
  PKPAG     INTEGER NOT NULL PRIMARY KEY,
  PKEMP     INTEGER NOT NULL,
  PKLIQ     INTEGER,
  VAPAG     NUMERIC(15,2) NOT NULL,
  DTPAG     DATE NOT NULL,
  CONTA     INTEGER
);
CREATE INDEX IX_PAGAME_PKEMP ON PAGAME (PKEMP);

-- Unpaid commitments carried from earlier years ("restos a pagar").
-- PROCESSADO 'S' when they had been liquidated.
CREATE TABLE RESPAG (
  PKRES     INTEGER NOT NULL PRIMARY KEY,
  ANO       SMALLINT NOT NULL,
  NEMPG     INTEGER,
  EMPRESA   INTEGER NOT NULL,
  VINGRUPO  INTEGER,
  VINCODIGO INTEGER,
  PROCESSADO CHAR(1) NOT NULL,
  VALOR     NUMERIC(15,2) NOT NULL
);

-- Payments ('P') and cancellations ('C') of carried unpaid commitments.
CREATE TABLE RESMOV (
  PKMOV     INTEGER NOT NULL PRIMARY KEY,
  PKRES     INTEGER NOT NULL,
  DATA      DATE NOT NULL,
  TIPO      CHAR(1) NOT NULL,
  VALOR     NUMERIC(15,2) NOT NULL
);
CREATE INDEX IX_RESMOV_PKRES ON RESMOV (PKRES);

-- Accounting entries. IE: 1 opening balance, 2 and 3 closing entries of
-- the previous year carried, 4 entry of the year.
CREATE TABLE CONDIA (
  PKCON     INTEGER NOT NULL PRIMARY KEY,
  BALCO     VARCHAR(20) NOT NULL,
  CREDI     NUMERIC(15,2) DEFAULT 0 NOT NULL,
  DEBIT     NUMERIC(15,2) DEFAULT 0 NOT NULL,
  DATAE     DATE NOT NULL,
  IE        SMALLINT NOT NULL,
  HISTO     VARCHAR(120) COLLATE WIN_PTBR
);
CREATE INDEX IX_CONDIA_BALCO ON CONDIA (BALCO);

-- Cash and bank accounts. TIPO 'PR' for the accounts of the own
-- social-security regime.
CREATE TABLE DESCON (
  CONTA     INTEGER NOT NULL PRIMARY KEY,
  NOME      VARCHAR(80) COLLATE WIN_PTBR,
  BALCO     VARCHAR(20) NOT NULL,
  TIPO      VARCHAR(2),
  EMPRESA   INTEGER,
  VINGRUPO  INTEGER,
  VINCODIGO INTEGER,
  SALDOINICIAL NUMERIC(15,2) DEFAULT 0 NOT NULL
);

-- Cash movements; credits raise an account's balance. The opening balance
-- of each account is booked on 1 January.
CREATE TABLE ORDCAI (
  PKORD     INTEGER NOT NULL PRIMARY KEY,
  CONTA     INTEGER NOT NULL,
  CREDI     NUMERIC(15,2) DEFAULT 0 NOT NULL,
  DEBIT     NUMERIC(15,2) DEFAULT 0 NOT NULL,
  DTLAN     DATE NOT NULL,
  HISTO     VARCHAR(120) COLLATE WIN_PTBR
);
CREATE INDEX IX_ORDCAI_CONTA ON ORDCAI (CONTA);

-- Liquidations as the reports read them.
CREATE VIEW VIEWLIQ (PKLIQ, PKEMP, VADEM, DATAE) AS
  SELECT L.PKLIQ, L.PKEMP, L.VALIQ, L.DTLIQ FROM LIQUID L;

-- Payments with the appropriation they were charged to.
CREATE VIEW VIEWVAPAG (PKPAG, PKEMP, FICHA, VAPAG, DTPAG) AS
  SELECT P.PKPAG, P.PKEMP, E.FICHA, P.VAPAG, P.DTPAG
    FROM PAGAME P INNER JOIN DESPES E ON E.PKEMP = P.PKEMP;

SET TERM ^ ;

-- Commitments not fully paid at DATA: one row per commitment (annulments
-- folded into the commitment they annul). APAGAR = committed - paid,
-- PROCESSADO = liquidated - paid, NPROCESSADO = committed - liquidated,
-- everything counted up to DATA. The annulments of a commitment are found
-- through PKEMPA alone (their kind and date compared off the indexes), so
-- each commitment costs a few index reads, whatever the year's size.
CREATE PROCEDURE CALCULA_APAGAR (DATA DATE)
RETURNS (
  PKEMP       INTEGER,
  FICHA       INTEGER,
  NEMPG       INTEGER,
  EMPENHADO   NUMERIC(15,2),
  LIQUIDADO   NUMERIC(15,2),
  PAGO        NUMERIC(15,2),
  APAGAR      NUMERIC(15,2),
  PROCESSADO  NUMERIC(15,2),
  NPROCESSADO NUMERIC(15,2))
AS
BEGIN
  FOR SELECT E.PKEMP, E.FICHA, E.NEMPG,
             E.VADEM + COALESCE((SELECT SUM(X.VADEM) FROM DESPES X
                                  WHERE X.PKEMPA = E.PKEMP AND X.TPEM || '' = 'AN' AND X.DATAE + 0 <= :DATA), 0),
             COALESCE((SELECT SUM(L.VALIQ) FROM LIQUID L WHERE L.PKEMP = E.PKEMP AND L.DTLIQ <= :DATA), 0),
             COALESCE((SELECT SUM(P.VAPAG) FROM PAGAME P WHERE P.PKEMP = E.PKEMP AND P.DTPAG <= :DATA), 0)
        FROM DESPES E
       WHERE E.DATAE <= :DATA AND E.TPEM <> 'AN'
        INTO :PKEMP, :FICHA, :NEMPG, :EMPENHADO, :LIQUIDADO, :PAGO
  DO
  BEGIN
    APAGAR = EMPENHADO - PAGO;
    PROCESSADO = LIQUIDADO - PAGO;
    NPROCESSADO = EMPENHADO - LIQUIDADO;
    IF (APAGAR <> 0) THEN
      SUSPEND;
  END
END^

-- Unpaid commitments of one group of entities, by kind, at DTFIM:
-- carried from earlier years and from the year before, their cancellations
-- and payments in [DTINI, DTFIM] and from 1 January to DTFIM, and the cash
-- left after them and after PROC_ANO, the group's liquidated and unpaid
-- commitments of the year (STN_ANX06_440 sums those for all its lines at
-- once). Used by STN_ANX06_440 for each of its lines.
CREATE PROCEDURE STN_ANX06_GRUPO (ADM_FILTRO CHAR(1), TIPO_FILTRO CHAR(1), EMPRESA_FILTRO INTEGER,
                                  DTINI DATE, DTFIM DATE, PROC_ANO NUMERIC(15,2))
RETURNS (
  RP_ANT      NUMERIC(15,2),
  RP_EXER     NUMERIC(15,2),
  NP_EXER     NUMERIC(15,2),
  DIS_FIN     NUMERIC(15,2),
  RP_CANC_BIM NUMERIC(15,2),
  RP_CANC_ACU NUMERIC(15,2),
  RP_PAGO_BIM NUMERIC(15,2),
  RP_PAGO_ACU NUMERIC(15,2))
AS
  DECLARE VARIABLE ANO INTEGER;
  DECLARE VARIABLE INICIO DATE;
  DECLARE VARIABLE CAIXA NUMERIC(15,2);
BEGIN
  ANO = EXTRACT(YEAR FROM DTFIM);
  INICIO = CAST(ANO || '-01-01' AS DATE);

  SELECT COALESCE(SUM(IIF(R.ANO < :ANO - 1, R.VALOR, 0)), 0),
         COALESCE(SUM(IIF(R.ANO = :ANO - 1 AND R.PROCESSADO = 'S', R.VALOR, 0)), 0),
         COALESCE(SUM(IIF(R.ANO = :ANO - 1 AND R.PROCESSADO = 'N', R.VALOR, 0)), 0)
    FROM RESPAG R INNER JOIN TABEMPRESA T ON T.EMPRESA = R.EMPRESA
   WHERE (:ADM_FILTRO IS NULL OR T.ADM = :ADM_FILTRO)
     AND (:TIPO_FILTRO IS NULL OR (:TIPO_FILTRO = '2' AND T.TIPO = '2') OR (:TIPO_FILTRO = 'X' AND T.TIPO <> '2'))
     AND (:EMPRESA_FILTRO IS NULL OR T.EMPRESA = :EMPRESA_FILTRO)
    INTO :RP_ANT, :RP_EXER, :NP_EXER;

  SELECT COALESCE(SUM(IIF(M.TIPO = 'C' AND M.DATA >= :DTINI, M.VALOR, 0)), 0),
         COALESCE(SUM(IIF(M.TIPO = 'C', M.VALOR, 0)), 0),
         COALESCE(SUM(IIF(M.TIPO = 'P' AND M.DATA >= :DTINI, M.VALOR, 0)), 0),
         COALESCE(SUM(IIF(M.TIPO = 'P', M.VALOR, 0)), 0)
    FROM RESMOV M
         INNER JOIN RESPAG R ON R.PKRES = M.PKRES
         INNER JOIN TABEMPRESA T ON T.EMPRESA = R.EMPRESA
   WHERE M.DATA >= :INICIO AND M.DATA <= :DTFIM
     AND (:ADM_FILTRO IS NULL OR T.ADM = :ADM_FILTRO)
     AND (:TIPO_FILTRO IS NULL OR (:TIPO_FILTRO = '2' AND T.TIPO = '2') OR (:TIPO_FILTRO = 'X' AND T.TIPO <> '2'))
     AND (:EMPRESA_FILTRO IS NULL OR T.EMPRESA = :EMPRESA_FILTRO)
    INTO :RP_CANC_BIM, :RP_CANC_ACU, :RP_PAGO_BIM, :RP_PAGO_ACU;

  -- Cash of the group's accounts at DTFIM (opening balance booked on 1 January).
  SELECT COALESCE(SUM(O.CREDI - O.DEBIT), 0)
    FROM ORDCAI O
         INNER JOIN DESCON C ON C.CONTA = O.CONTA
         INNER JOIN TABEMPRESA T ON T.EMPRESA = C.EMPRESA
   WHERE O.DTLAN <= :DTFIM
     AND (:ADM_FILTRO IS NULL OR T.ADM = :ADM_FILTRO)
     AND (:TIPO_FILTRO IS NULL OR (:TIPO_FILTRO = '2' AND T.TIPO = '2') OR (:TIPO_FILTRO = 'X' AND T.TIPO <> '2'))
     AND (:EMPRESA_FILTRO IS NULL OR T.EMPRESA = :EMPRESA_FILTRO)
    INTO :CAIXA;

  DIS_FIN = CAIXA - (RP_ANT + RP_EXER + NP_EXER - RP_CANC_ACU - RP_PAGO_ACU) - PROC_ANO;
  SUSPEND;
END^

-- Unpaid commitments by organ for the period [DTINI, DTFIM] (DTFIM in the
-- database's year). Lines (ADM): 'D' the whole direct administration, 'D01'
-- the legislative power (chamber), 'D02' the executive power, then one 'I'
-- line per entity of the indirect administration in entity order.
-- PODER 'P' names the direct administration's lines after the powers
-- (TABPODER), 'O' after the organs.
CREATE PROCEDURE STN_ANX06_440 (PODER CHAR(1), DTINI DATE, DTFIM DATE)
RETURNS (
  ADM         VARCHAR(3),
  NOME        VARCHAR(100),
  RP_ANT      NUMERIC(15,2),
  RP_EXER     NUMERIC(15,2),
  NP_EXER     NUMERIC(15,2),
  DIS_FIN     NUMERIC(15,2),
  N_INSCR     NUMERIC(15,2),
  RP_CANC_BIM NUMERIC(15,2),
  RP_CANC_ACU NUMERIC(15,2),
  RP_PAGO_BIM NUMERIC(15,2),
  RP_PAGO_ACU NUMERIC(15,2))
AS
  DECLARE VARIABLE EMP INTEGER;
  DECLARE VARIABLE PROC_D NUMERIC(15,2);
  DECLARE VARIABLE PROC_D01 NUMERIC(15,2);
  DECLARE VARIABLE PROC_D02 NUMERIC(15,2);
  DECLARE VARIABLE PROC_I NUMERIC(15,2);
BEGIN
  N_INSCR = 0;

  -- Liquidated and unpaid commitments of the year at DTFIM of the three
  -- lines of the direct administration: liquidations less payments up to
  -- DTFIM of the commitments made up to DTFIM, one pass over each table
  -- for the three lines (not one per line). Liquidations and payments are
  -- summed per commitment first, walking their index on PKEMP in order
  -- (nothing sorted), and each commitment is then found once by its key:
  -- no search in the liquidations' index per commitment, and no read of
  -- the whole commitments' date index per budget line, so the pages read
  -- follow the year's rows, whatever their number.
  SELECT COALESCE(SUM(IIF(T.ADM = 'D', L.VALIQ, 0)), 0),
         COALESCE(SUM(IIF(T.ADM = 'D' AND T.TIPO = '2', L.VALIQ, 0)), 0),
         COALESCE(SUM(IIF(T.ADM = 'D' AND T.TIPO <> '2', L.VALIQ, 0)), 0)
    FROM (SELECT PKEMP, SUM(VALIQ) AS VALIQ FROM LIQUID WHERE DTLIQ <= :DTFIM GROUP BY PKEMP) L
         INNER JOIN DESPES E ON E.PKEMP = L.PKEMP
         INNER JOIN DESDIS F ON F.FICHA = E.FICHA
         INNER JOIN TABEMPRESA T ON T.EMPRESA = F.EMPRESA
   WHERE E.DATAE + 0 <= :DTFIM
    INTO :PROC_D, :PROC_D01, :PROC_D02;
  SELECT :PROC_D - COALESCE(SUM(IIF(T.ADM = 'D', P.VAPAG, 0)), 0),
         :PROC_D01 - COALESCE(SUM(IIF(T.ADM = 'D' AND T.TIPO = '2', P.VAPAG, 0)), 0),
         :PROC_D02 - COALESCE(SUM(IIF(T.ADM = 'D' AND T.TIPO <> '2', P.VAPAG, 0)), 0)
    FROM (SELECT PKEMP, SUM(VAPAG) AS VAPAG FROM PAGAME WHERE DTPAG <= :DTFIM GROUP BY PKEMP) P
         INNER JOIN DESPES E ON E.PKEMP = P.PKEMP
         INNER JOIN DESDIS F ON F.FICHA = E.FICHA
         INNER JOIN TABEMPRESA T ON T.EMPRESA = F.EMPRESA
   WHERE E.DATAE + 0 <= :DTFIM
    INTO :PROC_D, :PROC_D01, :PROC_D02;

  ADM = 'D';
  NOME = 'ADMINISTRAÇÃO DIRETA';
  SELECT RP_ANT, RP_EXER, NP_EXER, DIS_FIN, RP_CANC_BIM, RP_CANC_ACU, RP_PAGO_BIM, RP_PAGO_ACU
    FROM STN_ANX06_GRUPO('D', NULL, NULL, :DTINI, :DTFIM, :PROC_D)
    INTO :RP_ANT, :RP_EXER, :NP_EXER, :DIS_FIN, :RP_CANC_BIM, :RP_CANC_ACU, :RP_PAGO_BIM, :RP_PAGO_ACU;
  SUSPEND;

  ADM = 'D01';
  NOME = NULL;
  IF (PODER = 'P') THEN
    SELECT NOME FROM TABPODER WHERE PODER = '01' INTO :NOME;
  IF (NOME IS NULL) THEN
    NOME = 'CÂMARA MUNICIPAL';
  SELECT RP_ANT, RP_EXER, NP_EXER, DIS_FIN, RP_CANC_BIM, RP_CANC_ACU, RP_PAGO_BIM, RP_PAGO_ACU
    FROM STN_ANX06_GRUPO('D', '2', NULL, :DTINI, :DTFIM, :PROC_D01)
    INTO :RP_ANT, :RP_EXER, :NP_EXER, :DIS_FIN, :RP_CANC_BIM, :RP_CANC_ACU, :RP_PAGO_BIM, :RP_PAGO_ACU;
  SUSPEND;

  ADM = 'D02';
  NOME = NULL;
  IF (PODER = 'P') THEN
    SELECT NOME FROM TABPODER WHERE PODER = '02' INTO :NOME;
  IF (NOME IS NULL) THEN
    NOME = 'PREFEITURA MUNICIPAL';
  SELECT RP_ANT, RP_EXER, NP_EXER, DIS_FIN, RP_CANC_BIM, RP_CANC_ACU, RP_PAGO_BIM, RP_PAGO_ACU
    FROM STN_ANX06_GRUPO('D', 'X', NULL, :DTINI, :DTFIM, :PROC_D02)
    INTO :RP_ANT, :RP_EXER, :NP_EXER, :DIS_FIN, :RP_CANC_BIM, :RP_CANC_ACU, :RP_PAGO_BIM, :RP_PAGO_ACU;
  SUSPEND;

  -- Each entity of the indirect administration from its own budget lines:
  -- its commitments through their index on FICHA alone (the date compared
  -- off its index, which would be read whole for every budget line), their
  -- liquidations and payments through their index on PKEMP.
  ADM = 'I';
  FOR SELECT EMPRESA, NOME FROM TABEMPRESA WHERE ADM = 'I' ORDER BY EMPRESA INTO :EMP, :NOME DO
  BEGIN
    SELECT COALESCE(SUM(L.VALIQ), 0)
      FROM DESDIS F
           INNER JOIN DESPES E ON E.FICHA = F.FICHA
           INNER JOIN LIQUID L ON L.PKEMP = E.PKEMP
     WHERE F.EMPRESA = :EMP AND E.DATAE + 0 <= :DTFIM AND L.DTLIQ <= :DTFIM
      INTO :PROC_I;
    SELECT :PROC_I - COALESCE(SUM(P.VAPAG), 0)
      FROM DESDIS F
           INNER JOIN DESPES E ON E.FICHA = F.FICHA
           INNER JOIN PAGAME P ON P.PKEMP = E.PKEMP
     WHERE F.EMPRESA = :EMP AND E.DATAE + 0 <= :DTFIM AND P.DTPAG <= :DTFIM
      INTO :PROC_I;
    SELECT RP_ANT, RP_EXER, NP_EXER, DIS_FIN, RP_CANC_BIM, RP_CANC_ACU, RP_PAGO_BIM, RP_PAGO_ACU
      FROM STN_ANX06_GRUPO('I', NULL, :EMP, :DTINI, :DTFIM, :PROC_I)
      INTO :RP_ANT, :RP_EXER, :NP_EXER, :DIS_FIN, :RP_CANC_BIM, :RP_CANC_ACU, :RP_PAGO_BIM, :RP_PAGO_ACU;
    SUSPEND;
  END
END^

-- Unpaid commitments at the end of the database's year by destination of
-- resources (one row per resource link, GRP = its group): processed ones of
-- earlier years still open (RP_ANT), processed (RP_EXER) and unprocessed
-- (NP_EXER) ones of the year, the cash of the link's accounts after the
-- processed ones (DIS_FIN) and the unprocessed amount the cash cannot
-- cover (N_INSCR). Each table is read once, whatever the number of links.
CREATE PROCEDURE STN_ANX06_440_VINC
RETURNS (
  GRP         INTEGER,
  VINCODIGO   INTEGER,
  NOME        VARCHAR(100),
  RP_ANT      NUMERIC(15,2),
  RP_EXER     NUMERIC(15,2),
  NP_EXER     NUMERIC(15,2),
  DIS_FIN     NUMERIC(15,2),
  N_INSCR     NUMERIC(15,2))
AS
  DECLARE VARIABLE FIM DATE;
  DECLARE VARIABLE CAIXA NUMERIC(15,2);
  DECLARE VARIABLE EMPENHADO NUMERIC(15,2);
  DECLARE VARIABLE LIQUIDADO NUMERIC(15,2);
BEGIN
  SELECT FIRST 1 CAST(TRIM(MEXER) || '-12-31' AS DATE) FROM CADCLI INTO :FIM;
  IF (FIM IS NULL) THEN
    FIM = CAST(EXTRACT(YEAR FROM CURRENT_DATE) || '-12-31' AS DATE);

  -- The year's commitments of the link at FIM: processed = liquidated -
  -- paid, unprocessed = committed (annulments, which carry their
  -- commitment's link, included) - liquidated. A reserve of appropriation
  -- is no commitment: what is drawn on it is counted in the commitments
  -- that reference it. Liquidations and payments are summed per commitment
  -- first (through their index on PKEMP, nothing sorted), so that only one
  -- row per commitment is sorted by link.
  FOR SELECT X.GRP, X.VINC, MAX(X.NOME), SUM(X.RP_ANT), SUM(X.EMPENHADO), SUM(X.LIQUIDADO), SUM(X.PAGO), SUM(X.CAIXA)
        FROM (SELECT V.VINGRUPO AS GRP, V.VINCODIGO AS VINC, V.NOME AS NOME, 1 AS LINK, 0 AS RP_ANT, 0 AS EMPENHADO,
                     0 AS LIQUIDADO, 0 AS PAGO, 0 AS CAIXA
                FROM VINCODIGO V
              UNION ALL
              SELECT R.VINGRUPO, R.VINCODIGO, NULL, 0, SUM(R.VALOR), 0, 0, 0, 0
                FROM RESPAG R
               WHERE R.PROCESSADO = 'S'
               GROUP BY R.VINGRUPO, R.VINCODIGO
              UNION ALL
              SELECT R.VINGRUPO, R.VINCODIGO, NULL, 0, -SUM(M.VALOR), 0, 0, 0, 0
                FROM RESMOV M INNER JOIN RESPAG R ON R.PKRES = M.PKRES
               WHERE R.PROCESSADO = 'S' AND M.DATA <= :FIM
               GROUP BY R.VINGRUPO, R.VINCODIGO
              UNION ALL
              SELECT E.VINGRUPO, E.VINCODIGO, NULL, 0, 0, SUM(E.VADEM), 0, 0, 0
                FROM DESPES E
               WHERE E.TPEM || '' <> 'RD' AND E.DATAE + 0 <= :FIM
               GROUP BY E.VINGRUPO, E.VINCODIGO
              UNION ALL
              SELECT E.VINGRUPO, E.VINCODIGO, NULL, 0, 0, 0, SUM(L.VALIQ), 0, 0
                FROM (SELECT PKEMP, SUM(VALIQ) AS VALIQ FROM LIQUID WHERE DTLIQ <= :FIM GROUP BY PKEMP) L
                     INNER JOIN DESPES E ON E.PKEMP = L.PKEMP
               WHERE E.TPEM <> 'RD'
               GROUP BY E.VINGRUPO, E.VINCODIGO
              UNION ALL
              SELECT E.VINGRUPO, E.VINCODIGO, NULL, 0, 0, 0, 0, SUM(P.VAPAG), 0
                FROM (SELECT PKEMP, SUM(VAPAG) AS VAPAG FROM PAGAME WHERE DTPAG <= :FIM GROUP BY PKEMP) P
                     INNER JOIN DESPES E ON E.PKEMP = P.PKEMP
               WHERE E.TPEM <> 'RD'
               GROUP BY E.VINGRUPO, E.VINCODIGO
              UNION ALL
              SELECT C.VINGRUPO, C.VINCODIGO, NULL, 0, 0, 0, 0, 0, SUM(O.CREDI - O.DEBIT)
                FROM ORDCAI O INNER JOIN DESCON C ON C.CONTA = O.CONTA
               WHERE O.DTLAN <= :FIM
               GROUP BY C.VINGRUPO, C.VINCODIGO) X
       GROUP BY X.GRP, X.VINC
      HAVING SUM(X.LINK) > 0
       ORDER BY X.GRP, X.VINC
        INTO :GRP, :VINCODIGO, :NOME, :RP_ANT, :EMPENHADO, :LIQUIDADO, :RP_EXER, :CAIXA
  DO
  BEGIN
    RP_EXER = LIQUIDADO - RP_EXER;
    NP_EXER = EMPENHADO - LIQUIDADO;
    DIS_FIN = CAIXA - RP_ANT - RP_EXER;
    N_INSCR = IIF(DIS_FIN >= NP_EXER, 0, IIF(DIS_FIN > 0, NP_EXER - DIS_FIN, NP_EXER));
    SUSPEND;
  END
END^

SET TERM ; ^

GRANT ALL ON CADCLI TO PUBLIC;
GRANT ALL ON PARAMEDU TO PUBLIC;
GRANT ALL ON TABPODER TO PUBLIC;
GRANT ALL ON TABEMPRESA TO PUBLIC;
GRANT ALL ON TABFUNCAO TO PUBLIC;
GRANT ALL ON TABSUBFUNCAO TO PUBLIC;
GRANT ALL ON VINCODIGO TO PUBLIC;
GRANT ALL ON RECDIS TO PUBLIC;
GRANT ALL ON RECEIT TO PUBLIC;
GRANT ALL ON RECALP TO PUBLIC;
GRANT ALL ON DESDIS TO PUBLIC;
GRANT ALL ON DESALD TO PUBLIC;
GRANT ALL ON DESPES TO PUBLIC;
GRANT ALL ON LIQUID TO PUBLIC;
GRANT ALL ON PAGAME TO PUBLIC;
GRANT ALL ON RESPAG TO PUBLIC;
GRANT ALL ON RESMOV TO PUBLIC;
GRANT ALL ON CONDIA TO PUBLIC;
GRANT ALL ON DESCON TO PUBLIC;
GRANT ALL ON ORDCAI TO PUBLIC;
GRANT ALL ON VIEWLIQ TO PUBLIC;
GRANT ALL ON VIEWVAPAG TO PUBLIC;
GRANT EXECUTE ON PROCEDURE CALCULA_APAGAR TO PUBLIC;
GRANT EXECUTE ON PROCEDURE STN_ANX06_GRUPO TO PUBLIC;
GRANT EXECUTE ON PROCEDURE STN_ANX06_440 TO PUBLIC;
GRANT EXECUTE ON PROCEDURE STN_ANX06_440_VINC TO PUBLIC;
