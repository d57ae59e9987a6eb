<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Written by tools/formgen/formgen.py; edit its tables, not this file. -->
<TS version="2.1" language="zh_CN">
    <context>
        <name>BMS_Window</name>
        <message>
            <source>Open</source>
            <translation>打开端口</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>关闭端口</translation>
        </message>
        <message>
            <source>ConnectBMS</source>
            <translation>连接BMS</translation>
        </message>
        <message>
            <source>Disconnect</source>
            <translation>断开BMS</translation>
        </message>
        <message>
            <source>Password Error</source>
            <translation>密码错误</translation>
        </message>
    </context>
    <context>
        <name>CapacityVATemperatureTimeView</name>
        <message>
            <source>NULL</source>
            <translation>空</translation>
        </message>
    </context>
    <context>
        <name>CreateFileView</name>
        <message>
            <source>Open</source>
            <translation>打开</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>保存</translation>
        </message>
        <message>
            <source>Warning</source>
            <translation>警告</translation>
        </message>
        <message>
            <source>User Cancelled</source>
            <translation>用户取消</translation>
        </message>
        <message>
            <source>Path is empty</source>
            <translation>路径为空</translation>
        </message>
        <message>
            <source>Program File (*.kqp)</source>
            <translation>程序文件 (*.kqp)</translation>
        </message>
        <message>
            <source>Data start address error</source>
            <translation>数据起始地址错误</translation>
        </message>
        <message>
            <source>File header error</source>
            <translation>文件头错误</translation>
        </message>
    </context>
    <context>
        <name>DownloadFileView</name>
        <message>
            <source>Open</source>
            <translation>打开</translation>
        </message>
        <message>
            <source>Warning</source>
            <translation>警告</translation>
        </message>
        <message>
            <source>Open file error</source>
            <translation>打开文件失败</translation>
        </message>
        <message>
            <source>Password error</source>
            <translation>密码错误</translation>
        </message>
        <message>
            <source>Please confirm password first</source>
            <translation>请先确定密码</translation>
        </message>
        <message>
            <source>Clear...</source>
            <translation>清除...</translation>
        </message>
        <message>
            <source>Clear ok</source>
            <translation>清除成功</translation>
        </message>
        <message>
            <source>Download...</source>
            <translation>下载...</translation>
        </message>
        <message>
            <source>check...</source>
            <translation>检查...</translation>
        </message>
        <message>
            <source>Finish</source>
            <translation>完成</translation>
        </message>
        <message>
            <source>Check Error</source>
            <translation>校验错误</translation>
        </message>
        <message>
            <source>downloading..</source>
            <translation>正在下载..</translation>
        </message>
        <message>
            <source>ok</source>
            <translation>完成</translation>
        </message>
        <message>
            <source>save ing</source>
            <translation>正在保存</translation>
        </message>
        <message>
            <source>save ok</source>
            <translation>保存成功</translation>
        </message>
        <message>
            <source>save error</source>
            <translation>保存错误</translation>
        </message>
        <message>
            <source>File header error</source>
            <translation>文件头错误</translation>
        </message>
        <message>
            <source>File does not match the BMS</source>
            <translation>文件与BMS不匹配</translation>
        </message>
        <message>
            <source>Please connect the BMS first</source>
            <translation>请先连接BMS</translation>
        </message>
        <message>
            <source>Download failed</source>
            <translation>下载失败</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>充电低温</source>
            <translation>充电低温:</translation>
        </message>
        <message>
            <source>EN</source>
            <translation>英语</translation>
        </message>
    </context>
</TS>
