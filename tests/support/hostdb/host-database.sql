-- The host product's database as the host creates it (the agent never does).
CREATE TABLE printers (name TEXT UNIQUE, printer_id TEXT, model TEXT,
  interface_type INTEGER, option BLOB, media_id BLOB);
CREATE TABLE print_settings (printer_id TEXT, bank_no INTEGER, data_type TEXT,
  bin_data BLOB, text_data TEXT, UNIQUE (printer_id, bank_no, data_type));
CREATE TABLE qmf_files (id INTEGER, series TEXT, data_type TEXT, name TEXT,
  text_data TEXT, qmf_timestamp INTEGER, publish TEXT, serial TEXT,
  manufacturer TEXT, media_name TEXT, base_media INTEGER, info_flg INTEGER,
  status INTEGER, registered_at TEXT, UNIQUE (id, series));
CREATE TABLE mecha_param (printer_id TEXT, bank_no INTEGER, mecha_param TEXT,
  list_info TEXT, current INTEGER, UNIQUE (printer_id, bank_no));
CREATE TABLE test_history (printer_id TEXT, datetime TEXT, data BLOB);
-- the agent's row: name = the URL-decoded printer name of the command line;
-- model must be one the printer library accepts ("NUVEL RX-K5300W Series",
-- "NUVEL RX-J3900W Series" or empty)
INSERT INTO printers VALUES ('P1', 'SER123', 'NUVEL RX-K5300W Series', 1, x'', x'1A');
