-- The classroom database on the trainer's PC. Applied once, by scripts/classroom-db.sh, to a
-- fresh database through isql-fb (embedded access, before the server starts).
--
-- Users (made by the set-up script): "classroom" for every trainee (role classroomrole) and a
-- separate local trainer user (role classroommasterrole), so a trainee cannot claim the
-- trainer's role.

create table dbversion (
  version integer not null
);
insert into dbversion (version) values (2);

create table session (
  id integer not null primary key,
  active smallint default 0 not null
);
insert into session (id, active) values (1, 0);

create generator newid;
create generator gen_commands_id;

create table commands (
  id integer not null primary key,
  command integer not null,
  commandtype integer not null,
  intparam integer default 0,
  floatparam decimal(18, 2) default 0,
  boolparam smallint default 0,
  arrayparam varchar(50) default '',
  macroparam blob sub_type text character set utf8
);

create table clients (
  id integer not null primary key,
  pcname varchar(100) character set utf8 not null unique,
  name varchar(100) character set utf8,
  ip varchar(64),
  alive timestamp,
  querytime bigint default 0
);

set term ^ ;

create trigger commands_bi for commands
active before insert position 0
as
begin
  if (new.id is null) then
    new.id = gen_id(gen_commands_id, 1);
end^

-- The program never writes the trainee's address: the server knows it.
create trigger clients_biu for clients
active before insert or update position 0
as
declare variable address varchar(255);
begin
  address = coalesce(rdb$get_context('SYSTEM', 'CLIENT_ADDRESS'), '');
  if (position('/' in address) > 0) then
    address = substring(address from 1 for position('/' in address) - 1);
  new.ip = substring(address from 1 for 64);
end^

set term ; ^

create role classroomrole;
create role classroommasterrole;

-- Trainees: read the command stream and the session flag, keep their own row in clients.
grant select on commands to role classroomrole;
grant select on session to role classroomrole;
grant select on dbversion to role classroomrole;
grant select, insert, update, delete on clients to role classroomrole;
grant usage on generator newid to role classroomrole;

-- The trainer: writes the command stream and the session flag, lists the trainees.
grant select, insert, update, delete on commands to role classroommasterrole;
grant select, update on session to role classroommasterrole;
grant select on dbversion to role classroommasterrole;
grant select, delete on clients to role classroommasterrole;
grant usage on generator gen_commands_id to role classroommasterrole;
grant usage on generator gen_commands_id to trigger commands_bi;

commit;
