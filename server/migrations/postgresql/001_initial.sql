-- Times are microseconds since 1970 (UTC) from the database's clock; dates are 'YYYY-MM-DD' (UTC).
CREATE TABLE admins (
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  key_hash TEXT NOT NULL,
  created_us BIGINT NOT NULL
);

CREATE TABLE class_sessions (
  id TEXT PRIMARY KEY,
  admin_id BIGINT NOT NULL REFERENCES admins (id),
  active INTEGER NOT NULL DEFAULT 0,
  ended INTEGER NOT NULL DEFAULT 0,
  valid_from TEXT NOT NULL,
  valid_to TEXT,
  duration_min INTEGER,
  first_access_us BIGINT,
  access_hash TEXT,
  trainer_seen_us BIGINT,
  last_command_id BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE trainees (
  id BIGSERIAL PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES class_sessions (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  ip TEXT NOT NULL,
  alive_us BIGINT NOT NULL,
  querytime BIGINT NOT NULL DEFAULT 0,
  UNIQUE (session_id, name)
);

CREATE TABLE commands (
  session_id TEXT NOT NULL REFERENCES class_sessions (id) ON DELETE CASCADE,
  id BIGINT NOT NULL,
  command INTEGER NOT NULL,
  commandtype INTEGER NOT NULL,
  intparam INTEGER NOT NULL DEFAULT 0,
  floatparam DOUBLE PRECISION NOT NULL DEFAULT 0,
  boolparam INTEGER NOT NULL DEFAULT 0,
  arrayparam TEXT NOT NULL DEFAULT '',
  macroparam TEXT NOT NULL DEFAULT '',
  batch_id TEXT,
  PRIMARY KEY (session_id, id)
);

CREATE INDEX commands_by_command ON commands (session_id, command, id);
CREATE INDEX commands_by_batch ON commands (session_id, batch_id);
