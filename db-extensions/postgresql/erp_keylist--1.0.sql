\echo Use "CREATE EXTENSION erp_keylist" to load this file. \quit

CREATE FUNCTION erp_keylist_instr(text, text) RETURNS integer
    AS 'MODULE_PATHNAME', 'erp_keylist_instr'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
