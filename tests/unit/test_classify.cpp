#include "service/AnswerClass.h"
#include "service/BodyText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

Q_DECLARE_METATYPE(AnswerKind)

class TestClassify : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AnswerKind>("kind");
        QTest::addColumn<QString>("text");

        const QString busy = QString::fromUtf8(
            "Serwer e-doręczeń jest w tej chwili zajęty.\r\nSystem zwrócił komunikat: PREPARING\r\n"
            "Z tych względów odczyt wiadomości będzie możliwy za chwilę.");
        const QString same =
            QString::fromUtf8("Nie można przenieść wiadomości do tego samego folderu.");
        QTest::newRow("202 Accepted array")
            << 202 << "Accepted" << QByteArray(R"([{"status":"PREPARING"}])") << AnswerKind::Busy
            << busy;
        // The text decides, not the code.
        QTest::newRow("Accepted text on 200")
            << 200 << "Accepted" << QByteArray(R"([{"status":"PREPARING","x":1}])")
            << AnswerKind::Busy << busy;
        QTest::newRow("202 object")
            << 202 << "Accepted" << QByteArray(R"({"status":"x"})") << AnswerKind::Diagnostic
            << QString("Accepted (202)\r\n{\"status\":\"x\"}");
        QTest::newRow("202 without status")
            << 202 << "Accepted" << QByteArray(R"([{"s":1}])") << AnswerKind::Diagnostic
            << QString("Accepted (202)\r\n[{\"s\":1}]");
        QTest::newRow("202 empty array")
            << 202 << "Accepted" << QByteArray("[]") << AnswerKind::Diagnostic
            << QString("Accepted (202)\r\n[]");
        QTest::newRow("400 UAAPI0091")
            << 400 << "Bad Request"
            << QByteArray(R"([{"error":"UAAPI0091","message":"already there"}])")
            << AnswerKind::SameFolder << same;
        QTest::newRow("400 other error")
            << 400 << "Bad Request" << QByteArray(R"([{"error":"UAAPI0001"}])")
            << AnswerKind::Diagnostic
            << QString("Bad Request (400)\r\n[{\"error\":\"UAAPI0001\"}]");
        QTest::newRow("400 without error member")
            << 400 << "Bad Request" << QByteArray(R"([{}])") << AnswerKind::Diagnostic
            << QString("Bad Request (400)\r\n[{}]");
        QTest::newRow("400 error not a string")
            << 400 << "Bad Request" << QByteArray(R"([{"error":91}])") << AnswerKind::Diagnostic
            << QString("Bad Request (400)\r\n[{\"error\":91}]");
        QTest::newRow("404") << 404 << "Not Found" << QByteArray("no such thing")
                             << AnswerKind::Diagnostic
                             << QString("Not Found (404)\r\nno such thing");
        QTest::newRow("200 not JSON") << 200 << "OK" << QByteArray("<html>")
                                      << AnswerKind::Diagnostic << QString("OK (200)\r\n<html>");
        QTest::newRow("200 empty")
            << 200 << "OK" << QByteArray() << AnswerKind::Diagnostic << QString("OK (200)\r\n");
        QTest::newRow("200 Polish body kept as UTF-8")
            << 500 << "Internal Server Error" << QString::fromUtf8("Błąd łącza").toUtf8()
            << AnswerKind::Diagnostic
            << QString::fromUtf8("Internal Server Error (500)\r\nBłąd łącza");
        QTest::newRow("200 array")
            << 200 << "OK" << QByteArray(R"([{"a":1}])") << AnswerKind::Json << QString();
        QTest::newRow("200 scalar")
            << 200 << "OK" << QByteArray("5") << AnswerKind::Json << QString();
        QTest::newRow("200 null") << 200 << "OK" << QByteArray("null") << AnswerKind::Json
                                  << QString();
        QTest::newRow("200 two scalars") << 200 << "OK" << QByteArray("1,2")
                                         << AnswerKind::Diagnostic << QString("OK (200)\r\n1,2");
        QTest::newRow("token masked")
            << 400 << "Bad Request" << QByteArray(R"({"access_token":"eyJ.x.y","error":"e"})")
            << AnswerKind::Diagnostic
            << QString(R"(Bad Request (400))"
                       "\r\n"
                       R"({"access_token":"***","error":"e"})");
        QTest::newRow("long body cut")
            << 500 << "Internal Server Error" << QByteArray(10000, 'z') << AnswerKind::Diagnostic
            << "Internal Server Error (500)\r\n" + QString(4096, 'z') + QString::fromUtf8("…");
    }
    void classes()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QByteArray, body);
        QFETCH(AnswerKind, kind);
        QFETCH(QString, text);
        const AnswerClass c = classifyAnswer(status, reason, body);
        QCOMPARE(c.kind, kind);
        QCOMPARE(c.text, text);
        QCOMPARE(c.value.isUndefined(), kind != AnswerKind::Json);
    }

    void jsonValueIsTheBody()
    {
        const AnswerClass a = classifyAnswer(200, "OK", R"([{"label":"INBOX","total":3}])");
        QVERIFY(a.value.isArray());
        QCOMPARE(a.value.toArray().at(0).toObject().value("total").toInt(), 3);
        const AnswerClass o = classifyAnswer(200, "OK", R"({"messages":[]})");
        QVERIFY(o.value.isObject());
        QVERIFY(o.value.toObject().value("messages").isArray());
    }

    // Any one JSON value parses, scalars included; the executor hands it on as it is.
    void bodyValues_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("value"); // undefined: the body does not parse
        const QJsonValue refused(QJsonValue::Undefined);
        QTest::newRow("number") << QByteArray("5") << QJsonValue(5);
        QTest::newRow("fraction") << QByteArray("-2.5e1") << QJsonValue(-25.0);
        QTest::newRow("string") << QByteArray("\"x\"") << QJsonValue("x");
        QTest::newRow("null") << QByteArray("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("true") << QByteArray("true") << QJsonValue(true);
        QTest::newRow("blanks around") << QByteArray(" \r\n 7 \t") << QJsonValue(7);
        QTest::newRow("object") << QByteArray(R"( {"a":[1]})")
                                << QJsonValue(QJsonObject{{"a", QJsonArray{1}}});
        QTest::newRow("two numbers") << QByteArray("1,2") << refused;
        QTest::newRow("bracket pair") << QByteArray("1][") << refused;
        QTest::newRow("two arrays") << QByteArray("[1],[2]") << refused;
        QTest::newRow("closing bracket") << QByteArray("]") << refused;
        QTest::newRow("trailing word") << QByteArray("5 x") << refused;
        QTest::newRow("unclosed string") << QByteArray("\"x") << refused;
        QTest::newRow("empty") << QByteArray() << refused;
        QTest::newRow("blanks") << QByteArray("  ") << refused;
        QTest::newRow("bare word") << QByteArray("OK") << refused;
    }
    void bodyValues()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, value);
        const std::optional<QJsonValue> parsed = parseJsonBody(body);
        QCOMPARE(parsed.has_value(), !value.isUndefined());
        if (parsed)
            QCOMPARE(*parsed, value);
        const AnswerClass c = classifyAnswer(200, "OK", body);
        QCOMPARE(c.kind, parsed ? AnswerKind::Json : AnswerKind::Diagnostic);
        QCOMPARE(c.value.type(), value.type());
        QCOMPARE(c.value, value);
    }

    void tokensMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("access_token") << R"({"access_token":"abc.def","expires_in":"300"})"
                                      << R"({"access_token":"***","expires_in":"300"})";
        QTest::newRow("all three, any spacing")
            << QString(R"({"refresh_token" : "r1",)"
                       "\n"
                       "\"id_token\":\"i1\",\"x\":\"access_token\"}")
            << QString(R"({"refresh_token" : "***",)"
                       "\n"
                       "\"id_token\":\"***\",\"x\":\"access_token\"}");
        QTest::newRow("ill-typed values")
            << "{\"access_token\":12345,\"id_token\":{\"a\":\"}\"},"
               "\"refresh_token\":[1,\"]\"],\"n\":1}"
            << R"({"access_token":"***","id_token":"***","refresh_token":"***","n":1})";
        QTest::newRow("escapes in name and value") << "{\"access\\u005ftoken\":\"a\\\"b\",\"z\":1}"
                                                   << "{\"access\\u005ftoken\":\"***\",\"z\":1}";
        QTest::newRow("nested") << R"([{"data":{"access_token":"t"}}])"
                                << R"([{"data":{"access_token":"***"}}])";
        QTest::newRow("answer cut off") << "{\"access_token\":\"abc"
                                        << R"({"access_token":"***")";
        QTest::newRow("bearer in text") << "invalid token: Bearer eyJhbGciOi.x-y_z, try again"
                                        << "invalid token: Bearer ***, try again";
        QTest::newRow("other members") << R"({"token_type":"Bearer","access":"token","token":1})"
                                       << R"({"token_type":"Bearer","access":"token","token":1})";
    }
    void tokensMasked()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(maskTokens(text), shown);
    }

    void longTextsCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString ellipsis = QString::fromUtf8("…");
        QTest::newRow("at the limit") << QString(4096, 'a') << QString(4096, 'a');
        QTest::newRow("over it") << QString(4097, 'a') << QString(4096, 'a') + ellipsis;
        // A character of two UTF-16 units across the limit goes as a whole.
        QTest::newRow("pair across the limit")
            << QString(4095, 'a') + QString::fromUtf8("😀b") << QString(4095, 'a') + ellipsis;
        // Masked before it is cut: no part of a token across the limit shows.
        QTest::newRow("token across the limit")
            << QString(4080, ' ') + "\"access_token\":\"0123456789abcdef\""
            << QString(4080, ' ') + "\"access_token\":\"" + ellipsis;
    }
    void longTextsCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(shownText(text), shown);
    }

    void busyStatusShownCut()
    {
        const QByteArray body = "[{\"status\":\"" + QByteArray(6000, 's') + "\"}]";
        const AnswerClass c = classifyAnswer(202, "Accepted", body);
        QCOMPARE(c.kind, AnswerKind::Busy);
        QVERIFY(c.text.contains(QString(4096, 's') + QString::fromUtf8("…\r\n")));
        QVERIFY(!c.text.contains(QString(4097, 's')));
    }

    void deepNestingIsNoCrash()
    {
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        QCOMPARE(classifyAnswer(200, "OK", deep).kind, AnswerKind::Diagnostic);
    }
};

QTEST_GUILESS_MAIN(TestClassify)
#include "test_classify.moc"
