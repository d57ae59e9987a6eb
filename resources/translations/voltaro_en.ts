<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Written by tools/formgen/formgen.py; edit its tables, not this file. -->
<TS version="2.1" language="en_US">
    <context>
        <name>BMS_Window</name>
        <message>
            <source>请输入密码</source>
            <translation>Please enter the password</translation>
        </message>
        <message>
            <source>确认</source>
            <translation>Ensure</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>监控</source>
            <translation>Monitor</translation>
        </message>
        <message>
            <source>系统状态</source>
            <translation>System Status</translation>
        </message>
        <message>
            <source>电芯电压(mV)</source>
            <translation>Cell Voltage(mV)</translation>
        </message>
        <message>
            <source>最大压差：</source>
            <translation>Max Diff-voltage:</translation>
        </message>
        <message>
            <source>温度点温度</source>
            <translation>Temperature</translation>
        </message>
        <message>
            <source>MOS高温</source>
            <translation>MOS-OT</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;MOS高温&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;MOS Over Temperature&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>单体欠压</source>
            <translation>UV</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;单体欠压&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Under Voltage&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>绝缘电阻低</source>
            <translation>LR</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;绝缘电阻低&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Low Resistance&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>模拟前端通讯错误</source>
            <translation>AFE-E</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;模拟前端通讯异常&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;SPI Error&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>预充MOS</source>
            <translation>P-MOS</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;预充MOS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Precharge MOS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>总电压过高</source>
            <translation>TOV</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;总电压过高&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Total Over Voltage&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>放电MOS损坏</source>
            <translation>D-MOS-E</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;放电MOS异常&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Discharge MOS Error&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>充电过流</source>
            <translation>COC</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;充电过流&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Charge Over Current&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>压差大</source>
            <translation>ODV</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;压差过大&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Over Difference Voltage&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>放电过载</source>
            <translation>DOL</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;放电过载&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Discharge Overload&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>放电MOS</source>
            <translation>D-MOS</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;放电MOS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Discharge MOS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>放电过流</source>
            <translation>DOC</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;放电过流&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Discharge Over Current&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>总电压过低</source>
            <translation>TUV</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;总电压过低&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Total Under Voltage&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>E2PROM通讯错误</source>
            <translation>E2-E</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;E2通讯错误&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;E2 Error&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>二级高温</source>
            <translation>2nd-OT</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;二级高温&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;2nd Over Temperature&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>预充MOS损坏</source>
            <translation>P-MOS-E</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;预充MOS异常&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Precharge MOS Error&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>永久错误</source>
            <translation>PF</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;永久错误&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Permanent Fault&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>充电低温</source>
            <translation>CUT</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;充电低温&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Charge Under Temperature&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>RTC错误</source>
            <translation>RTC-E</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;RTC通讯错误&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;RTC Error&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>二级高压</source>
            <translation>2nd-OV</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;二级高压&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;2nd Over Voltage&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>单体过压</source>
            <translation>OV</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;单体过压&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Over Voltage&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>放电高温</source>
            <translation>DOT</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;放电高温&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Discharge Over Temperature&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>放电低温</source>
            <translation>DUT</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;放电低温&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Discharge Under Temperature&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>短路</source>
            <translation>SC</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;短路&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Short Circuit &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>充电MOS损坏</source>
            <translation>C-MOS-E</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;充电MOS异常&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Charge MOS Error&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>充电MOS</source>
            <translation>C-MOS</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;充电MOS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Charge MOS&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>充电高温</source>
            <translation>COT</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;充电高温&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Charge Over Temperature&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>一级单体过压</source>
            <translation>1st Cell Overvoltage</translation>
        </message>
        <message>
            <source>一级总电压过压</source>
            <translation>1st Total-Overvoltage</translation>
        </message>
        <message>
            <source>一级放电高温</source>
            <translation>1st DCG Overtemp</translation>
        </message>
        <message>
            <source>一级单体过低</source>
            <translation>1st Cell Undervoltage</translation>
        </message>
        <message>
            <source>继电器2状态</source>
            <translation>Relay2 status</translation>
        </message>
        <message>
            <source>继电器3状态</source>
            <translation>Relay3 status</translation>
        </message>
        <message>
            <source>一级总电压过低</source>
            <translation>1st Total Undervoltage</translation>
        </message>
        <message>
            <source>一级放电过流</source>
            <translation>1st DCG Overcurrent</translation>
        </message>
        <message>
            <source>一级充电高温</source>
            <translation>1st CHG Overtemp</translation>
        </message>
        <message>
            <source>一级充电过流</source>
            <translation>1st CHG Overcurrent</translation>
        </message>
        <message>
            <source>一级放电低温</source>
            <translation>1st DSG Undertemp</translation>
        </message>
        <message>
            <source>一级充电低温</source>
            <translation>1st CHG Undertemp</translation>
        </message>
        <message>
            <source>一级阻抗过低</source>
            <translation>1st Impedance Lower</translation>
        </message>
        <message>
            <source>二级放电高温</source>
            <translation>2nd DSG Overtemp</translation>
        </message>
        <message>
            <source>二级充电高温</source>
            <translation>2nd CHG Overtemp</translation>
        </message>
        <message>
            <source>二级放电低温</source>
            <translation>2nd DSG Undertemp</translation>
        </message>
        <message>
            <source>二级充电低温</source>
            <translation>2nd CHG Undertemp</translation>
        </message>
        <message>
            <source>二级单体高</source>
            <translation>2nd Cell Overvoltage</translation>
        </message>
        <message>
            <source>二级单体低</source>
            <translation>2nd Cell UnderVoltage</translation>
        </message>
        <message>
            <source>二级放电过流</source>
            <translation>2nd DSG Overcurrent</translation>
        </message>
        <message>
            <source>二级充电过流</source>
            <translation>2nd CHG Overcurrent</translation>
        </message>
        <message>
            <source>二级温差大</source>
            <translation>2nd High Diff-temp</translation>
        </message>
        <message>
            <source>二级压差大</source>
            <translation>2nd High Diff-voltage</translation>
        </message>
        <message>
            <source>二级BMS故障</source>
            <translation>2nd BMS Error</translation>
        </message>
        <message>
            <source>二级SOC低</source>
            <translation>2nd SOC Lower</translation>
        </message>
        <message>
            <source>继电器1状态</source>
            <translation>State of Relay1</translation>
        </message>
        <message>
            <source>三级容量低</source>
            <translation>3rd Capacity Low</translation>
        </message>
        <message>
            <source>三级压差大</source>
            <translation>3rd High Diff-voltage</translation>
        </message>
        <message>
            <source>三级温差大</source>
            <translation>3rd High Diff-temp</translation>
        </message>
        <message>
            <source>循环次数:</source>
            <translation>Cycle Count:</translation>
        </message>
        <message>
            <source>最大未充电时间:</source>
            <translation>L-UCHG:</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;最大未充电的时间&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The Longest Time of Uncharge&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>循环信息</source>
            <translation>Cycle Info</translation>
        </message>
        <message>
            <source>配置</source>
            <translation>Configuration</translation>
        </message>
        <message>
            <source>下载配置</source>
            <translation>Download</translation>
        </message>
        <message>
            <source>上载配置</source>
            <translation>Upload</translation>
        </message>
        <message>
            <source>加载配置</source>
            <translation>Select</translation>
        </message>
        <message>
            <source>保存配置</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>重启MCU</source>
            <translation>Restart MCU</translation>
        </message>
        <message>
            <source>校准</source>
            <translation>Calibration</translation>
        </message>
        <message>
            <source>电压校准(mV)</source>
            <translation>Voltage Calibration(mV)</translation>
        </message>
        <message>
            <source>全部更改</source>
            <translation>Change ALL</translation>
        </message>
        <message>
            <source>电压校准</source>
            <translation>Calibrate</translation>
        </message>
        <message>
            <source>电流校准(mA)</source>
            <translation>Current Calibration(mV)</translation>
        </message>
        <message>
            <source>电流偏置,请确认无负载接入！</source>
            <translation>Current bias,pleasr operate it without any load!</translation>
        </message>
        <message>
            <source>电流偏置</source>
            <translation>Current Bias</translation>
        </message>
        <message>
            <source>当前电流(mA)：</source>
            <translation>Actual Current(mA):</translation>
        </message>
        <message>
            <source>电流校准</source>
            <translation>Calibrate</translation>
        </message>
        <message>
            <source>保存校准至ROM</source>
            <translation>Save the Calibration</translation>
        </message>
        <message>
            <source>时间校准</source>
            <translation>Time Calibrate</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;串号发生改变时自动校准时间&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Time is Automatically Calibrated When Series Number changed&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>自动时间校准</source>
            <translation>Auto Time Calibrate</translation>
        </message>
        <message>
            <source>串号</source>
            <translation>Series Num</translation>
        </message>
        <message>
            <source>前缀：</source>
            <translation>Prefix:</translation>
        </message>
        <message>
            <source>序号：</source>
            <translation>Serial Number:</translation>
        </message>
        <message>
            <source>设置串号</source>
            <translation>Set the Serial Number</translation>
        </message>
        <message>
            <source>电池组信息</source>
            <translation>Battery information</translation>
        </message>
        <message>
            <source>BMS具体型号:</source>
            <translation>BMS type:</translation>
        </message>
        <message>
            <source>电池生产厂商:</source>
            <translation>Battery manufacturer:</translation>
        </message>
        <message>
            <source>电池型号:</source>
            <translation>Battery type:</translation>
        </message>
        <message>
            <source>电池生产日期</source>
            <translation>Battery production date:</translation>
        </message>
        <message>
            <source>下载</source>
            <translation>Download</translation>
        </message>
        <message>
            <source>日志</source>
            <translation>LOG</translation>
        </message>
        <message>
            <source>读取全部</source>
            <translation>Read all</translation>
        </message>
        <message>
            <source>清空显示</source>
            <translation>Clear</translation>
        </message>
        <message>
            <source>保存日志</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>全部</source>
            <translation>ALL</translation>
        </message>
        <message>
            <source>过压</source>
            <translation>OverVoltage</translation>
        </message>
        <message>
            <source>欠压</source>
            <translation>UnderVoltage</translation>
        </message>
        <message>
            <source>充电短路</source>
            <translation>CHG Short-circuit</translation>
        </message>
        <message>
            <source>放电短路</source>
            <translation>DSG Short-circuit</translation>
        </message>
        <message>
            <source>高温异常</source>
            <translation>Over-Temp</translation>
        </message>
        <message>
            <source>低温异常</source>
            <translation>Low-Temp</translation>
        </message>
        <message>
            <source>有效充电</source>
            <translation>Effactive charge</translation>
        </message>
        <message>
            <source>擦除日志</source>
            <translation>Erase</translation>
        </message>
        <message>
            <source>恢复出厂</source>
            <translation>Factory Reset</translation>
        </message>
        <message>
            <source>筛选:</source>
            <translation>Screen:</translation>
        </message>
        <message>
            <source>电池信息</source>
            <translation>Battery Info</translation>
        </message>
        <message>
            <source>软件版本:</source>
            <translation>Firmware Version:</translation>
        </message>
        <message>
            <source>电池生产日期:</source>
            <translation>Battery production date:</translation>
        </message>
        <message>
            <source>电池串号:</source>
            <translation>S/N of BMS:</translation>
        </message>
        <message>
            <source>硬件版本:</source>
            <translation>Hardware Version:</translation>
        </message>
        <message>
            <source>电压曲线</source>
            <translation>Voltage Curve</translation>
        </message>
        <message>
            <source>保存数据</source>
            <translation>Save Data</translation>
        </message>
        <message>
            <source>保存图片</source>
            <translation>Save Picture</translation>
        </message>
        <message>
            <source>清除</source>
            <translation>Clear</translation>
        </message>
        <message>
            <source>复位</source>
            <translation>Reset</translation>
        </message>
        <message>
            <source>缩小</source>
            <translation>Narrow</translation>
        </message>
        <message>
            <source>放大</source>
            <translation>Enlarge</translation>
        </message>
        <message>
            <source>重置坐标</source>
            <translation>Reset</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;会删除包括电流和温度曲线在内的所有曲线&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Delate all curve including current and temp curve&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>清除所有数据</source>
            <translation>Clear All Data</translation>
        </message>
        <message>
            <source>全选</source>
            <translation>All</translation>
        </message>
        <message>
            <source>显示选择:</source>
            <translation>Selection:</translation>
        </message>
        <message>
            <source>电流和温度曲线</source>
            <translation>I-T Curve</translation>
        </message>
        <message>
            <source>充电设备:</source>
            <translation>Charger:</translation>
        </message>
        <message>
            <source>放电设备:</source>
            <translation>Discharge Device:</translation>
        </message>
        <message>
            <source>其他:</source>
            <translation>Other:</translation>
        </message>
        <message>
            <source>记录人员:</source>
            <translation>Staff:</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;保存时本程序不会响应，数据量多时保存较慢，请耐心等待保存完成。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Saving...(It is normal that there would be no answer!)&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>保存文件</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;会删除包括电压曲线在内的所有曲线&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Delate all curve include Voltage curve&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;放电红色，充电绿色&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;DCG:RED，CHG:GREEN&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>电流:</source>
            <translation>Current:</translation>
        </message>
        <message>
            <source>MOS温度:</source>
            <translation>MOS Temp:</translation>
        </message>
        <message>
            <source>温度点温度:</source>
            <translation>Temp:</translation>
        </message>
        <message>
            <source>记录间隔：</source>
            <translation>Record the Interval:</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;最小为1S,最大为120S&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Min:1S,Max:120S&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>下载文件</source>
            <translation>ISP</translation>
        </message>
        <message>
            <source>路径:</source>
            <translation>Filepath:</translation>
        </message>
        <message>
            <source>打开</source>
            <translation>Open</translation>
        </message>
        <message>
            <source>请输入密码:</source>
            <translation>Pleasr enter the password:</translation>
        </message>
        <message>
            <source>确认密码</source>
            <translation>Ensure</translation>
        </message>
        <message>
            <source>当前状态:</source>
            <translation>Current status:</translation>
        </message>
        <message>
            <source>等待下载</source>
            <translation>WAITING</translation>
        </message>
        <message>
            <source>文件信息</source>
            <translation>File Info</translation>
        </message>
        <message>
            <source>硬件版本</source>
            <translation>Hardware Version</translation>
        </message>
        <message>
            <source>硬件类型:</source>
            <translation>Hardware Type:</translation>
        </message>
        <message>
            <source>规格版本:</source>
            <translation>Spec Version:</translation>
        </message>
        <message>
            <source>数据长度</source>
            <translation>Data Length</translation>
        </message>
        <message>
            <source>文件日期</source>
            <translation>File date</translation>
        </message>
        <message>
            <source>说明:</source>
            <translation>Description:</translation>
        </message>
        <message>
            <source>生成文件</source>
            <translation>Makefile</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;需要重新打开文件&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Need to reopen file&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>填充0xFF</source>
            <translation>Fill 0xFF</translation>
        </message>
        <message>
            <source>填充0x00</source>
            <translation>Fill 0x00</translation>
        </message>
        <message>
            <source>数据类型:</source>
            <translation>Data Type:</translation>
        </message>
        <message>
            <source>程序</source>
            <translation>Program</translation>
        </message>
        <message>
            <source>数据</source>
            <translation>Data</translation>
        </message>
        <message>
            <source>数据起始地址:</source>
            <translation>DataStartAddress:</translation>
        </message>
        <message>
            <source>擦除页长度:</source>
            <translation>ErasePageLength:</translation>
        </message>
        <message>
            <source>传输数据包长度:</source>
            <translation>LengthOfPacketTransmitted:</translation>
        </message>
        <message>
            <source>bootloader波特率:</source>
            <translation>Bootloader Baud Rate:</translation>
        </message>
        <message>
            <source>生成</source>
            <translation>Make</translation>
        </message>
        <message>
            <source>16进制查看</source>
            <translation>Hexadecimal View</translation>
        </message>
        <message>
            <source>Flash起始地址:</source>
            <translation>FlashStartAddress:</translation>
        </message>
        <message>
            <source>文件密码:</source>
            <translation>File password:</translation>
        </message>
        <message>
            <source>说明：</source>
            <translation>Description:</translation>
        </message>
        <message>
            <source>连接配置</source>
            <translation>Connection</translation>
        </message>
        <message>
            <source>端口：</source>
            <translation>COM:</translation>
        </message>
        <message>
            <source>波特率：</source>
            <translation>Baud:</translation>
        </message>
        <message>
            <source>打开端口</source>
            <translation>Open</translation>
        </message>
        <message>
            <source>连接BMS</source>
            <translation>ConnectBMS</translation>
        </message>
        <message>
            <source>EN</source>
            <translation>中文</translation>
        </message>
        <message>
            <source>休眠</source>
            <translation>Sleep</translation>
        </message>
        <message>
            <source>容量信息</source>
            <translation>Capacity Info</translation>
        </message>
        <message>
            <source>电池电量：</source>
            <translation>RSOC:</translation>
        </message>
        <message>
            <source>剩余容量：</source>
            <translation>R-Cap:</translation>
        </message>
        <message>
            <source>满充容量：</source>
            <translation>FullCap:</translation>
        </message>
        <message>
            <source>出厂容量：</source>
            <translation>D-Cap:</translation>
        </message>
        <message>
            <source>电流电压</source>
            <translation>Current-Voltage</translation>
        </message>
        <message>
            <source>实时电流：</source>
            <translation>Current:</translation>
        </message>
        <message>
            <source>电池组电压：</source>
            <translation>Voltage:</translation>
        </message>
        <message>
            <source>温度信息</source>
            <translation>Temp Info</translation>
        </message>
        <message>
            <source>最高温度：</source>
            <translation>Highest-Temp:</translation>
        </message>
        <message>
            <source>最低温度：</source>
            <translation>Lowest-Temp:</translation>
        </message>
        <message>
            <source>MOS温度：</source>
            <translation>MOS Temp:</translation>
        </message>
        <message>
            <source>软件版本：</source>
            <translation>Software Version:</translation>
        </message>
        <message>
            <source>发送：</source>
            <translation>Send:</translation>
        </message>
        <message>
            <source>接收：</source>
            <translation>Receive:</translation>
        </message>
        <message>
            <source>外壳电阻信息</source>
            <translation>Shell Resistance Info</translation>
        </message>
        <message>
            <source>到B+</source>
            <translation>To B+</translation>
        </message>
        <message>
            <source>空</source>
            <translation>Null</translation>
        </message>
        <message>
            <source>到B-</source>
            <translation>To B-</translation>
        </message>
        <message>
            <source>时间信息</source>
            <translation>Time Info</translation>
        </message>
        <message>
            <source>本地时间：</source>
            <translation>Local Time:</translation>
        </message>
        <message>
            <source>BMS时间：</source>
            <translation>BMS Time:</translation>
        </message>
    </context>
</TS>
