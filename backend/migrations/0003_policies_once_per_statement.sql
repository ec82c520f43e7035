-- The policies asked app_member_role() about every row they tested: a count over 100 000
-- documents ran 100 000 membership look-ups. Now each statement reads the caller's companies
-- once (an uncorrelated sub-select is computed once; the cast makes ANY take it as one array)
-- and tests tenant_id against that list, which the indexes that start with tenant_id can use.

-- The caller's active companies, or those where the caller holds one of `p_roles`.
CREATE FUNCTION app_member_tenants(p_roles TEXT[] DEFAULT NULL) RETURNS TEXT[]
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp
  AS $$
    SELECT coalesce(array_agg(tenant_id), '{}') FROM memberships
    WHERE user_id = app_user_id() AND active AND (p_roles IS NULL OR role = ANY (p_roles))
  $$;
GRANT CREATE ON SCHEMA public TO nimbora_rls;
ALTER FUNCTION app_member_tenants(TEXT[]) OWNER TO nimbora_rls;
REVOKE CREATE ON SCHEMA public FROM nimbora_rls;
REVOKE ALL ON FUNCTION app_member_tenants(TEXT[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION app_member_tenants(TEXT[]) TO nimbora_api;

DROP POLICY tenants_read ON tenants;
DROP POLICY tenants_update ON tenants;
CREATE POLICY tenants_read ON tenants FOR SELECT USING (id = ANY ((SELECT app_member_tenants())::TEXT[]));
CREATE POLICY tenants_update ON tenants FOR UPDATE
  USING (id = ANY ((SELECT app_member_tenants('{admin}'))::TEXT[]))
  WITH CHECK (id = ANY ((SELECT app_member_tenants('{admin}'))::TEXT[]));

DROP POLICY profiles_read ON profiles;
CREATE POLICY profiles_read ON profiles FOR SELECT USING (
  id = app_user_id()
  OR EXISTS (SELECT 1 FROM memberships m WHERE m.user_id = profiles.id AND m.tenant_id = ANY ((SELECT app_member_tenants())::TEXT[])));

DROP POLICY memberships_read ON memberships;
DROP POLICY memberships_insert ON memberships;
DROP POLICY memberships_update ON memberships;
DROP POLICY memberships_delete ON memberships;
CREATE POLICY memberships_read ON memberships FOR SELECT USING (tenant_id = ANY ((SELECT app_member_tenants())::TEXT[]));
CREATE POLICY memberships_insert ON memberships FOR INSERT WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin}'))::TEXT[]));
CREATE POLICY memberships_update ON memberships FOR UPDATE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin}'))::TEXT[]))
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin}'))::TEXT[]));
CREATE POLICY memberships_delete ON memberships FOR DELETE USING (tenant_id = ANY ((SELECT app_member_tenants('{admin}'))::TEXT[]));

DROP POLICY customers_read ON customers;
DROP POLICY customers_insert ON customers;
DROP POLICY customers_update ON customers;
DROP POLICY customers_delete ON customers;
CREATE POLICY customers_read ON customers FOR SELECT USING (tenant_id = ANY ((SELECT app_member_tenants())::TEXT[]));
CREATE POLICY customers_insert ON customers FOR INSERT
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));
CREATE POLICY customers_update ON customers FOR UPDATE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]))
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));
CREATE POLICY customers_delete ON customers FOR DELETE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));

DROP POLICY items_read ON items;
DROP POLICY items_insert ON items;
DROP POLICY items_update ON items;
DROP POLICY items_delete ON items;
CREATE POLICY items_read ON items FOR SELECT USING (tenant_id = ANY ((SELECT app_member_tenants())::TEXT[]));
CREATE POLICY items_insert ON items FOR INSERT
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));
CREATE POLICY items_update ON items FOR UPDATE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]))
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));
CREATE POLICY items_delete ON items FOR DELETE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));

DROP POLICY documents_read ON documents;
DROP POLICY documents_insert ON documents;
DROP POLICY documents_update ON documents;
DROP POLICY documents_delete ON documents;
CREATE POLICY documents_read ON documents FOR SELECT USING (tenant_id = ANY ((SELECT app_member_tenants())::TEXT[]));
CREATE POLICY documents_insert ON documents FOR INSERT
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));
CREATE POLICY documents_update ON documents FOR UPDATE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]))
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));
CREATE POLICY documents_delete ON documents FOR DELETE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing,sales}'))::TEXT[]));

DROP POLICY document_series_read ON document_series;
DROP POLICY document_series_insert ON document_series;
DROP POLICY document_series_update ON document_series;
DROP POLICY document_series_delete ON document_series;
CREATE POLICY document_series_read ON document_series FOR SELECT USING (tenant_id = ANY ((SELECT app_member_tenants())::TEXT[]));
CREATE POLICY document_series_insert ON document_series FOR INSERT
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing}'))::TEXT[]));
CREATE POLICY document_series_update ON document_series FOR UPDATE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing}'))::TEXT[]))
  WITH CHECK (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing}'))::TEXT[]));
CREATE POLICY document_series_delete ON document_series FOR DELETE
  USING (tenant_id = ANY ((SELECT app_member_tenants('{admin,billing}'))::TEXT[]));
