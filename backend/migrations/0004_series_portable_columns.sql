-- The series rules run the same C++ code here as in the local store, so the columns that code
-- reads and writes take the local store's types: flags as 0/1, times as ISO text in UTC
-- (2026-03-01T10:00:00.000Z). One SQL text then works on both databases.
ALTER TABLE document_series
  ALTER COLUMN active DROP DEFAULT,
  ALTER COLUMN active TYPE SMALLINT USING (CASE WHEN active THEN 1 ELSE 0 END),
  ALTER COLUMN active SET DEFAULT 1,
  ALTER COLUMN simulated DROP DEFAULT,
  ALTER COLUMN simulated TYPE SMALLINT USING (CASE WHEN simulated THEN 1 ELSE 0 END),
  ALTER COLUMN simulated SET DEFAULT 0,
  ALTER COLUMN requested_at TYPE TEXT USING to_char(requested_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  ALTER COLUMN created_at DROP DEFAULT,
  ALTER COLUMN created_at TYPE TEXT USING to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  ALTER COLUMN created_at SET DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  ADD CONSTRAINT document_series_active_flag CHECK (active IN (0, 1)),
  ADD CONSTRAINT document_series_simulated_flag CHECK (simulated IN (0, 1));
