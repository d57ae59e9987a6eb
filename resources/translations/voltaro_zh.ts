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
        <name>CalibrationView</name>
        <message>
            <source>Barcode needs an ASCII model</source>
            <translation>条码只支持ASCII型号</translation>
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
        <name>ChartsData</name>
        <message>
            <source>Serial Number</source>
            <translation>串号</translation>
        </message>
        <message>
            <source>Hardware Version</source>
            <translation>硬件版本</translation>
        </message>
        <message>
            <source>Software Version</source>
            <translation>软件版本</translation>
        </message>
        <message>
            <source>Cell Count</source>
            <translation>串数</translation>
        </message>
        <message>
            <source>Temperature Count</source>
            <translation>温度点数量</translation>
        </message>
        <message>
            <source>Design Capacity</source>
            <translation>设计容量</translation>
        </message>
        <message>
            <source>Charger</source>
            <translation>充电设备</translation>
        </message>
        <message>
            <source>Discharge Device</source>
            <translation>放电设备</translation>
        </message>
        <message>
            <source>Other</source>
            <translation>其他</translation>
        </message>
        <message>
            <source>Staff</source>
            <translation>人员</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>时间</translation>
        </message>
        <message>
            <source>Total Voltage (mV)</source>
            <translation>总电压 (mV)</translation>
        </message>
        <message>
            <source>Current (mA)</source>
            <translation>电流 (mA)</translation>
        </message>
        <message>
            <source>RSOC (%)</source>
            <translation>电池电量 (%)</translation>
        </message>
        <message>
            <source>R-Cap (mah)</source>
            <translation>剩余容量 (mah)</translation>
        </message>
        <message>
            <source>Full Capacity (mah)</source>
            <translation>满充容量 (mah)</translation>
        </message>
        <message>
            <source>Highest Temp (℃)</source>
            <translation>最高温度 (℃)</translation>
        </message>
        <message>
            <source>Lowest Temp (℃)</source>
            <translation>最低温度 (℃)</translation>
        </message>
        <message>
            <source>MOS Temp (℃)</source>
            <translation>MOS温度 (℃)</translation>
        </message>
        <message>
            <source>System Status (hex)</source>
            <translation>系统状态 (hex)</translation>
        </message>
        <message>
            <source>Balanced (hex)</source>
            <translation>均衡 (hex)</translation>
        </message>
    </context>
    <context>
        <name>ConfigView</name>
        <message>
            <source>Save</source>
            <translation>保存</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>打开</translation>
        </message>
        <message>
            <source>Config File (*.xml);;Config file (*.json)</source>
            <translation>配置文件 (*.xml);;配置文件 (*.json)</translation>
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
        <message>
            <source>The description holds characters the file cannot store (only Latin-1 is kept); it will show cut or empty when downloaded. Create the file anyway?</source>
            <translation>说明中含有文件无法保存的字符（只保留Latin-1字符），下载时将显示不全或为空。仍要生成文件吗？</translation>
        </message>
    </context>
    <context>
        <name>CurrTempChartsView</name>
        <message>
            <source>Save</source>
            <translation>保存</translation>
        </message>
        <message>
            <source>Data file(*.xlsx)</source>
            <translation>数据文件(*.xlsx)</translation>
        </message>
        <message>
            <source>save error</source>
            <translation>保存错误</translation>
        </message>
        <message>
            <source>save success</source>
            <translation>保存成功</translation>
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
        <message>
            <source>A download is running. Closing now leaves the board in its boot loader. Close anyway?</source>
            <translation>正在下载。现在关闭会使BMS停留在引导程序中。仍然关闭？</translation>
        </message>
    </context>
    <context>
        <name>LogView</name>
        <message>
            <source>Date(Year-Month-Day Hour)</source>
            <translation>时间  (年-月-日  时)</translation>
        </message>
        <message>
            <source>Event</source>
            <translation>事件</translation>
        </message>
        <message>
            <source>Value</source>
            <translation>值</translation>
        </message>
        <message>
            <source>Event location</source>
            <translation>事件位置</translation>
        </message>
        <message>
            <source>Read all</source>
            <translation>读取全部</translation>
        </message>
        <message>
            <source>Stop read</source>
            <translation>停止读取</translation>
        </message>
        <message>
            <source>Over voltage</source>
            <translation>过压</translation>
        </message>
        <message>
            <source>Under voltage</source>
            <translation>欠压</translation>
        </message>
        <message>
            <source>Charge over current</source>
            <translation>充电过流</translation>
        </message>
        <message>
            <source>Discharge over current</source>
            <translation>放电过流</translation>
        </message>
        <message>
            <source>Discharge overload</source>
            <translation>放电过载</translation>
        </message>
        <message>
            <source>Charge short circuit</source>
            <translation>充电短路</translation>
        </message>
        <message>
            <source>Discharge short circuit</source>
            <translation>放电短路</translation>
        </message>
        <message>
            <source>Charge high temperature</source>
            <translation>充电高温</translation>
        </message>
        <message>
            <source>Discharge high temperature</source>
            <translation>放电高温</translation>
        </message>
        <message>
            <source>Effective charging</source>
            <translation>有效充电</translation>
        </message>
        <message>
            <source>Effective discharging</source>
            <translation>有效放电</translation>
        </message>
        <message>
            <source>SPI error</source>
            <translation>SPI错误</translation>
        </message>
        <message>
            <source>Charge low temperature</source>
            <translation>充电低温</translation>
        </message>
        <message>
            <source>Discharge low temperature</source>
            <translation>放电低温</translation>
        </message>
        <message>
            <source>MOS high temperature</source>
            <translation>MOS高温</translation>
        </message>
        <message>
            <source>Total over voltage</source>
            <translation>总电压过压</translation>
        </message>
        <message>
            <source>Insulation impedance low</source>
            <translation>绝缘阻抗低</translation>
        </message>
        <message>
            <source>MOS damage</source>
            <translation>MOS损坏</translation>
        </message>
        <message>
            <source>Permanent protection</source>
            <translation>永久保护</translation>
        </message>
        <message>
            <source>Pack line open circuit</source>
            <translation>PACK线开路</translation>
        </message>
        <message>
            <source>Temperature line open circuit</source>
            <translation>温度探头开路</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>未知</translation>
        </message>
        <message>
            <source> ℃</source>
            <translation> ℃</translation>
        </message>
        <message>
            <source>charge mos damage</source>
            <translation>充电MOS损坏</translation>
        </message>
        <message>
            <source>discharge mos damage</source>
            <translation>放电MOS损坏</translation>
        </message>
        <message>
            <source>percharge mos damage</source>
            <translation>预充MOS损坏</translation>
        </message>
        <message>
            <source>predischarge mos damage</source>
            <translation>预放MOS损坏</translation>
        </message>
        <message>
            <source>Over temperature</source>
            <translation>过温</translation>
        </message>
        <message>
            <source>Over current</source>
            <translation>过流</translation>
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
            <source>File path is empty</source>
            <translation>文件路径为空</translation>
        </message>
        <message>
            <source>Save log file error</source>
            <translation>保存日志失败</translation>
        </message>
        <message>
            <source>Serial Number</source>
            <translation>串号</translation>
        </message>
        <message>
            <source>Hardware Version</source>
            <translation>硬件版本</translation>
        </message>
        <message>
            <source>Software Version</source>
            <translation>软件版本</translation>
        </message>
        <message>
            <source>Recording Time</source>
            <translation>记录日期</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>时间</translation>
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
