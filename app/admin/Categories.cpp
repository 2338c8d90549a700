#include "Categories.h"

#include "data/dm1frm.h"
#include "db/Query.h"

namespace categories {

QString helpText()
{
    return QStringLiteral("   说明：\n"
                          "1、消费类别酒店会员消费的大类别，比如\n"
                          "餐饮、洗浴、娱乐等等。\n"
                          "2、积分比例是指每消费多少元增加积分1分,\n"
                          "积分的计算是四舍五入、保留两位小数。   ");
}

bool nameExists(Query &q, const QString &name)
{
    q.prepareStatement(QStringLiteral("select 消费类别 from 消费类别 where 消费类别 = :n"), {{QStringLiteral("n"), name}})
        .open();
    return !q.eof();
}

void reloadList()
{
    Query &q = DM1->ADOQuery4;
    q.close();
    q.setSql(QStringLiteral("select * from 消费类别 "));
    q.open();
}

}
