-- The user a request runs for, set by the backend at the start of each transaction with
-- set_config('request.user_id', …, true); NULL outside a signed-in request.
CREATE FUNCTION app_user_id() RETURNS TEXT
  LANGUAGE sql STABLE
  AS $$ SELECT nullif(current_setting('request.user_id', true), '') $$;

-- The backend's login role reads and writes only what later steps grant it, table by table.
GRANT USAGE ON SCHEMA public TO nimbora_api;
REVOKE ALL ON schema_migrations FROM PUBLIC;
