-- The member database. Days are stored as "yyyy-MM-dd" text in DATE columns,
-- times of day as "HH:mm:ss" in TIME columns; 会员生日 and 起用日期 hold
-- short-date text. Uniqueness is kept by the program's own checks, so the
-- indexes below only speed up lookups. Those on 引荐人卡号 leave out rows
-- without a referrer, so a save for such a member does not touch them; a
-- statement uses them with the term 引荐人卡号 <> ''. The lists' footers sum
-- 增减积分 and 消费金额 from their indexes. The data module's connection adds
-- the member key 会员编号 at open (keyColumns() in DatabaseFile.cpp).

CREATE TABLE 会员卡信息 (
    会员卡号     TEXT,
    会员姓名     TEXT,
    性别         TEXT,
    职业         TEXT,
    身份证号     TEXT,
    会员生日     TEXT,
    生日         TEXT,
    地址         TEXT,
    固定电话     TEXT,
    手机         TEXT,
    起用日期     TEXT,
    积分         DOUBLE DEFAULT 0,
    引荐人卡号   TEXT,
    引荐人姓名   TEXT,
    口头挂失标志 BOOLEAN DEFAULT 0
);
CREATE INDEX 会员卡信息_会员卡号 ON 会员卡信息 (会员卡号);
CREATE INDEX 会员卡信息_生日 ON 会员卡信息 (生日);
CREATE INDEX 会员卡信息_职业 ON 会员卡信息 (职业);
CREATE INDEX 会员卡信息_引荐人卡号 ON 会员卡信息 (引荐人卡号) WHERE 引荐人卡号 <> '';

CREATE TABLE 操作员 (
    操作员 TEXT,
    姓名   TEXT,
    密码   TEXT,
    "1"  BOOLEAN DEFAULT 0, "2"  BOOLEAN DEFAULT 0, "3"  BOOLEAN DEFAULT 0,
    "4"  BOOLEAN DEFAULT 0, "5"  BOOLEAN DEFAULT 0, "6"  BOOLEAN DEFAULT 0,
    "7"  BOOLEAN DEFAULT 0, "8"  BOOLEAN DEFAULT 0, "9"  BOOLEAN DEFAULT 0,
    "10" BOOLEAN DEFAULT 0, "11" BOOLEAN DEFAULT 0, "12" BOOLEAN DEFAULT 0,
    "13" BOOLEAN DEFAULT 0, "14" BOOLEAN DEFAULT 0, "15" BOOLEAN DEFAULT 0,
    "16" BOOLEAN DEFAULT 0, "17" BOOLEAN DEFAULT 0, "18" BOOLEAN DEFAULT 0,
    "19" BOOLEAN DEFAULT 0, "20" BOOLEAN DEFAULT 0, "21" BOOLEAN DEFAULT 0
);
CREATE INDEX 操作员_操作员 ON 操作员 (操作员);

CREATE TABLE 消费类别 (
    消费类别 TEXT,
    积分比例 DOUBLE
);
CREATE INDEX 消费类别_消费类别 ON 消费类别 (消费类别);

CREATE TABLE 流水记录 (
    编号       TEXT,
    会员卡号   TEXT,
    会员姓名   TEXT,
    引荐人卡号 TEXT,
    引荐人姓名 TEXT,
    消费类型   TEXT,
    消费项目   TEXT,
    兑换礼品   TEXT,
    返现金     DOUBLE,
    增减积分   DOUBLE,
    增减原因   TEXT,
    日期       DATE,
    时间       TIME,
    经手人     TEXT
);
CREATE INDEX 流水记录_编号 ON 流水记录 (编号);
CREATE INDEX 流水记录_会员卡号 ON 流水记录 (会员卡号);
CREATE INDEX 流水记录_日期 ON 流水记录 (日期);
CREATE INDEX 流水记录_增减积分 ON 流水记录 (增减积分);
CREATE INDEX 流水记录_增减原因 ON 流水记录 (增减原因);
CREATE INDEX 流水记录_兑换礼品 ON 流水记录 (兑换礼品);
CREATE INDEX 流水记录_引荐人卡号 ON 流水记录 (引荐人卡号) WHERE 引荐人卡号 <> '';

CREATE TABLE 消费记录 (
    编号       TEXT,
    会员卡号   TEXT,
    会员姓名   TEXT,
    引荐人卡号 TEXT,
    引荐人姓名 TEXT,
    消费类型   TEXT,
    消费项目   TEXT,
    消费金额   DOUBLE,
    增减原因   TEXT,
    日期       DATE,
    时间       TIME,
    经手人     TEXT
);
CREATE INDEX 消费记录_编号 ON 消费记录 (编号);
CREATE INDEX 消费记录_会员卡号 ON 消费记录 (会员卡号);
CREATE INDEX 消费记录_日期 ON 消费记录 (日期);
CREATE INDEX 消费记录_消费金额 ON 消费记录 (消费金额);
CREATE INDEX 消费记录_消费项目 ON 消费记录 (消费项目);
CREATE INDEX 消费记录_引荐人卡号 ON 消费记录 (引荐人卡号) WHERE 引荐人卡号 <> '';

CREATE TABLE 挂失记录 (
    旧卡号   TEXT,
    新卡号   TEXT,
    会员姓名 TEXT,
    原有积分 DOUBLE,
    日期     DATE,
    时间     TIME,
    经手人   TEXT
);
CREATE INDEX 挂失记录_旧卡号 ON 挂失记录 (旧卡号);
CREATE INDEX 挂失记录_新卡号 ON 挂失记录 (新卡号);
CREATE INDEX 挂失记录_日期 ON 挂失记录 (日期);

CREATE TABLE 口头挂失记录 (
    会员卡号       TEXT,
    会员姓名       TEXT,
    口头挂失日期   DATE,
    口头挂失时间   TIME,
    挂失经手人     TEXT,
    取消挂失日期   DATE,
    取消挂失时间   TIME,
    取消挂失经手人 TEXT
);
CREATE INDEX 口头挂失记录_会员卡号 ON 口头挂失记录 (会员卡号);
CREATE INDEX 口头挂失记录_口头挂失日期 ON 口头挂失记录 (口头挂失日期);

CREATE TABLE 团队 (
    卡号         TEXT,
    姓名         TEXT,
    团队成员卡号 TEXT,
    团队成员姓名 TEXT
);
CREATE INDEX 团队_卡号 ON 团队 (卡号);
CREATE INDEX 团队_团队成员卡号 ON 团队 (团队成员卡号);

CREATE TABLE 自动变卡 (
    自动变卡 TEXT
);

-- The built-in administrator: empty password, every permission.
INSERT INTO 操作员 (操作员, 姓名, 密码,
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
    "12", "13", "14", "15", "16", "17", "18", "19", "20", "21")
VALUES ('0001', '系统管理员', '',
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
