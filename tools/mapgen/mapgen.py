#!/usr/bin/python3
"""Writes the parameter maps resources/Voltaro/config_limit_<n>.xml.

Run: /usr/bin/python3 tools/mapgen/mapgen.py [output directory]

Each map is a list of parameters built from the groups below. Places of a
block that hold no setting are filled with "null" parameters up to the
widths each board type fixes (MAPS[...]["widths"]).
"""

import os
import sys
from xml.sax.saxutils import escape

T = ("(num-2731)/10", "(num*10)+2731")     # tenths of a kelvin, shown in degrees Celsius
X10 = ("(num*10)", "(num/10)")
X250 = ("(num*250)", "(num/250)")          # 250 ms steps, shown in ms
X20 = ("(num*20)", "(num/20)")
X5 = ("(num*5)", "(num/5)")
D10 = ("(num)/10", "(num*10)")
S10 = ("(num/10)", "(num*10)")
ID = ("num", "num")

BLANK = " "
PACK_MV_MAX = 1000000    # pack voltages in mV, up to 1000 V


def le(tag, zh, en, width, mx, mn=0, expr=None, unit=None, tip=None):
    return dict(tag=tag, zh=zh, en=en, width=width, type="line_edit", max=mx, min=mn,
                expr=expr, unit=unit, items=None, tip=tip)


def cb(tag, zh, en, width, items, unit=None, tip=None):
    return dict(tag=tag, zh=zh, en=en, width=width, type="combo_box", max=None, min=None,
                expr=None, unit=unit, items=items, tip=tip)


def filler(width):
    return le("null", "空", "NULL", width, 0, 0, unit="")


def listed(names, first=0):
    return [(n, first + i) for i, n in enumerate(names)]


# Choice lists.
DELAY_16 = listed(["100mS", "200mS", "300mS", "400mS", "600mS", "800mS", "1S", "2S",
                   "3S", "4S", "6S", "8S", "10S", "10S", "30S", "40S"])
UV_DELAY_16 = listed(["100mS", "200mS", "300mS", "400mS", "600mS", "800mS", "1S", "2S",
                      "3S", "4S", "6S", "8S", "10S", "20S", "30S", "40S"])
LOAD_RELEASE_4 = listed(["100mS", "500mS", "1000mS", "2000mS"])
OCD1V_16 = listed(["20mV", "30mV", "40mV", "50mV", "60mV", "70mV", "80mV", "90mV",
                   "100mV", "110mV", "120mV", "130mV", "140mV", "160mV", "180mV", "200mV"])
OCD1T_16 = listed(["50mS", "100mS", "200mS", "400mS", "600mS", "800mS", "1S", "2S",
                   "4S", "6S", "8S", "10S", "15S", "20S", "30S", "40S"])
OCD2V_16 = listed(["30mV", "40mV", "50mV", "60mV", "70mV", "80mV", "90mV", "100mV",
                   "120mV", "140mV", "160mV", "180mV", "200mV", "300mV", "400mV", "500mV"])
FAST_DELAY_16 = listed(["10mS", "20mS", "40mS", "60mS", "80mS", "100mS", "200mS", "400mS",
                        "600mS", "800mS", "1S", "2S", "4S", "8S", "10S", "20S"])
SCV_16 = listed(["50mV", "80mV", "110mV", "140mV", "170mV", "200mV", "230mV", "260mV",
                 "290mV", "320mV", "350mV", "400mV", "500mV", "600mV", "800mV", "1000mV"])
SCT_16 = listed(["0uS", "64uS", "128uS", "192uS", "256uS", "320uS", "384uS", "448uS",
                 "512uS", "576uS", "640uS", "704uS", "768uS", "832uS", "896uS", "960uS"])
CHS_4 = listed(["200uV", "500uV", "1000uV", "2000uV"])
MOST_4 = listed(["64uS", "128uS", "256uS", "512uS"])
RECOVER_4 = listed(["8S", "16S", "32S", "64S"])
SENSORS_4 = listed(["1", "2", "3", "4"], 1)
SENSORS_16 = listed([str(n) for n in range(1, 17)], 1)
SHORT_DELAY_8 = listed(["70uS", "100uS", "200uS", "400uS", "500uS", "600uS", "800uS", "1000uS"])
SWITCH_2 = listed(["关闭", "开启"])
ENABLE_2 = listed(["禁用", "启用"])
SHUNT_3 = listed(["0.5mΩ", "1mΩ", "2mΩ"])
MOS_2 = listed(["共口", "分口"])
SECONDARY_1 = [("8S", 0)]
CAN_PROFILES_8 = listed(["自定义协议", "GB/T 27930", "Pylon", "Growatt", "Victron", "SMA", "Goodwe", "Deye"])
UART_PROFILES_3 = listed(["Modbus RTU", "自定义协议", "Pylon RS485"])

OCV_SOC = {11: list(range(0, 101, 10)), 21: list(range(0, 101, 5))}


def head(cell_max=100):
    return [
        le("cFacKey", "制造密码", "Password", 2, 50000, 1),
        le("cBoardID", "保护板地址", "BMSAddress", 1, 255, 1),
        le("cCellNum", "电池串数", "CellCount", 1, cell_max, 1),
    ]


def sleep_and_balance(dif_width=2, bal_on_width=1, bal_on_expr=None, sleep_expr=None):
    return [
        le("cSleepTime", "休眠延时", "SleepDelay", 2, 65535, 0, sleep_expr, "mS" if sleep_expr else "S"),
        le("cSleepCurrent", "休眠电流", "SleepCurrent", 2, 5000, 0, unit="mA"),
        cb("cTempMap", "温度探头启用地址", "TemperatureCount", 2, SENSORS_4),
        le("cBalTimerSet", "均衡计时", "BalanceTimer", 1, 255, 0, unit="Min"),
        le("cBalVoltageOn", "均衡开启电压", "BalanceOnVoltage", 2, 4500, 2500, unit="mV"),
        le("cBalVoltageDif", "均衡开启压差", "BalanceVoltageDiff", dif_width, 255 if dif_width == 1 else 1000, 5, unit="mV"),
        le("cBalCurrentC", "充电均衡电流", "BalanceChargeCurrent", 2, 30000, 0, unit="mA"),
        le("cBalCurrentD", "放电均衡电流", "BalanceDischargeCurrent", 2, 30000, 0, unit="mA"),
        le("cBalVolageOff", "均衡关闭电压", "BalanceOffVoltage", 2, 4500, 2500, unit="mV"),
        le("cBalTimeOn", "均衡开启时间", "BalanceOnTime", bal_on_width, 255, 1, bal_on_expr,
           "mS" if bal_on_expr else "S"),
    ]


def capacity(second=False):
    out = [le("cFacCap", "设计容量", "DesignCapacity", 4, 2100000000, 1000, unit="mAh")]
    if second:
        out.append(le("cFacCap", "满充容量", "FullChargeCapacity", 4, 2100000000, 1000, unit="mAh"))
    return out


def cycles(n):
    return [le("Cycle_th", "容量衰减循环点%d" % i, "CycleThreshold%d" % i, 2, 65535, 0, unit=BLANK)
            for i in range(1, n + 1)]


def ocv(n):
    return [le("cOCV", "开路电压SOC%d%%" % soc, "OCV_SOC%d" % soc, 2, 5000, 0, unit="mV")
            for soc in OCV_SOC[n]]


def ocv_temperatures(n):
    return [le("cOCT", "开路电压温度点%d" % i, "OCVTemperature%d" % i, 1, 100, 0, unit="℃")
            for i in range(1, n + 1)]


def cell_map(n):
    return [le("cCellMap", "采样通道%d对应电芯" % i, "Channel%dCell" % i, 1, 32, 0, unit="-")
            for i in range(1, n + 1)]


def calibration():
    return [
        le("cCI", "电流校准系数", "CurrentGain", 4, 20000, 0, unit="0.01%"),
        le("cVCV", "总压校准系数", "PackVoltageGain", 4, 2000, 0, unit="0.1%"),
        le("cVCC", "总压校准偏移", "PackVoltageOffset", 4, 100000, 0, unit="mV"),
    ]


def temperatures(count=8, expr=T, width=2, mx=3931, mn=2231, unit="℃", tips=()):
    rows = [
        ("OTC", "充电高温保护值", "ChargeHighTemp", "充电时温度高于此值关闭充电", "Charging stops above this temperature"),
        ("OTCR", "充电高温恢复值", "ChargeHighTempRecover", "温度回落到此值以下恢复充电", "Charging resumes below this temperature"),
        ("UTC", "充电低温保护值", "ChargeLowTemp", "充电时温度低于此值关闭充电", "Charging stops below this temperature"),
        ("UTCR", "充电低温恢复值", "ChargeLowTempRecover", "", ""),
        ("OTD", "放电高温保护值", "DischargeHighTemp", "", ""),
        ("OTDR", "放电高温恢复值", "DischargeHighTempRecover", "", ""),
        ("UTD", "放电低温保护值", "DischargeLowTemp", "", ""),
        ("UTDR", "放电低温恢复值", "DischargeLowTempRecover", "", ""),
    ]
    return [le(tag, zh, en, width, mx, mn, expr, unit, (tzh, ten) if tag in tips else None)
            for tag, zh, en, tzh, ten in rows[:count]]


TIPS = {
    "OV": ("任一单体电压高于此值时关闭充电", "Charging stops when any cell rises above this voltage"),
    "OVR": ("所有单体电压低于此值时恢复充电", "Charging resumes when every cell is below this voltage"),
    "UV": ("任一单体电压低于此值时关闭放电", "Discharging stops when any cell falls below this voltage"),
    "UVR": ("所有单体电压高于此值时恢复放电", "Discharging resumes when every cell is above this voltage"),
    "OCD1V": ("放电电流超过此值并持续延时后关闭放电", "Discharging stops after this current lasts for its delay"),
    "OCCV": ("充电电流超过此值并持续延时后关闭充电", "Charging stops after this current lasts for its delay"),
}


def software_protection(x10=("OCD1V", "OCD2V", "OCCV"), x250=("OVT", "UVT", "OCD1T"), wide_currents=False,
                        tips=(), lows=True):
    """Cell, current and short-circuit protection of boards that protect in software."""
    cur_width = 4 if wide_currents else 2

    def tip(tag):
        return TIPS[tag] if tag in tips else None

    def delay(tag, zh, en, raw_unit, mx=255):
        if tag in x250:
            return le(tag, zh, en, 1, mx, 0, X250, "mS", tip(tag))
        return le(tag, zh, en, 1, mx, 0, unit=raw_unit, tip=tip(tag))

    def current(tag, zh, en, mx):
        if tag in x10:
            return le(tag, zh, en, cur_width, mx, 0, X10, "mA", tip(tag))
        return le(tag, zh, en, cur_width, mx // 100, 0, unit="A", tip=tip(tag))

    out = [
        le("OV", "过压保护电压", "OverVoltage", 2, 4500, 3000, unit="mV", tip=tip("OV")),
        le("OVR", "过压恢复电压", "OverVoltageRecover", 2, 4500, 3000, unit="mV", tip=tip("OVR")),
        delay("OVT", "过压保护延时", "OverVoltageDelay", "S"),
        le("UV", "欠压保护电压", "UnderVoltage", 2, 3500, 1500, unit="mV", tip=tip("UV")),
        le("UVR", "欠压恢复电压", "UnderVoltageRecover", 2, 3500, 1500, unit="mV", tip=tip("UVR")),
        delay("UVT", "欠压保护延时", "UnderVoltageDelay", "S"),
        current("OCD1V", "放电过流1保护值", "DischargeOverCurrent1", 50000),
        delay("OCD1T", "放电过流1延时", "DischargeOverCurrent1Delay", "S"),
        current("OCD2V", "放电过流2保护值", "DischargeOverCurrent2", 60000),
        delay("OCD2T", "放电过流2延时", "DischargeOverCurrent2Delay", "mS"),
        current("OCCV", "充电过流保护值", "ChargeOverCurrent", 30000),
        delay("OCCT", "充电过流延时", "ChargeOverCurrentDelay", "S"),
        current("SCV", "短路保护电流", "ShortCircuitCurrent", 60000),
    ]
    if lows:
        out += [
            le("L0V", "低压禁充电压", "LowVoltageChargeForbid", 2, 3000, 0, unit="mV"),
            le("PREV", "预充电压", "PrechargeVoltage", 2, 3000, 0, unit="mV"),
            le("BALV", "均衡起始电压", "BalanceStartVoltage", 2, 4500, 2500, unit="mV"),
        ]
    return out


SCT = cb("SCT", "短路保护延时", "ShortCircuitDelay", 1, SHORT_DELAY_8)
LDRT = cb("LDRT", "负载释放检测", "LoadReleaseDetect", 1, SWITCH_2)
CHS = cb("CHS", "电流采样电阻", "ShuntResistor", 2, SHUNT_3)
MOST = cb("MOST", "MOS驱动方式", "MOSDrive", 1, MOS_2)
PFT = cb("PFT", "二次保护延时", "SecondaryProtectDelay", 1, SECONDARY_1)
SYS_ENABLE = cb("SysEnable", "系统功能使能", "SystemEnable", 1, ENABLE_2)


def sh367309(temps_raw=False, wide=True, combos_all=True):
    """The analogue front end's own protection registers, copied into the block."""
    def raw(tag, zh, en, width=1, mx=255):
        return le(tag, zh, en, width, mx, 0, unit="DEC")

    out = [
        raw("SCONF1", "系统配置1", "SystemConfig1"),
        raw("SCONF2", "系统配置2", "SystemConfig2"),
        cb("LDRT", "负载释放延时", "LoadReleaseDelay", 1, LOAD_RELEASE_4),
        cb("OVT", "过压保护延时", "OverVoltageDelay", 1, DELAY_16),
        cb("UVT", "欠压保护延时", "UnderVoltageDelay", 1, UV_DELAY_16),
    ]
    if wide:
        out += [
            le("OV", "过压保护电压", "OverVoltage", 2, 5000, 0, X5, "mV"),
            le("OVR", "过压恢复电压", "OverVoltageRecover", 2, 5000, 0, X5, "mV"),
            le("UV", "欠压保护电压", "UnderVoltage", 2, 255, 0, X20, "mV"),
            le("UVR", "欠压恢复电压", "UnderVoltageRecover", 2, 255, 0, X20, "mV"),
            le("BALV", "硬件均衡开启电压", "HardwareBalanceVoltage", 2, 255, 0, X20, "mV"),
            le("PREV", "预充电电压", "PrechargeVoltage", 2, 255, 0, X20, "mV"),
            le("L0V", "低压禁止充电电压", "LowVoltageChargeForbid", 2, 255, 0, X20, "mV"),
            le("PFV", "二次过充保护电压", "SecondaryOverVoltage", 2, 255, 0, X20, "mV"),
        ]
    else:
        out += [
            raw("OV", "过压保护电压", "OverVoltage", 2, 1023),
            raw("OVR", "过压恢复电压", "OverVoltageRecover", 2, 1023),
            raw("UV", "欠压保护电压", "UnderVoltage", 2),
            raw("UVR", "欠压恢复电压", "UnderVoltageRecover", 2),
            raw("BALV", "硬件均衡开启电压", "HardwareBalanceVoltage", 2),
            raw("PREV", "预充电电压", "PrechargeVoltage", 2),
            raw("L0V", "低压禁止充电电压", "LowVoltageChargeForbid", 2),
            raw("PFV", "二次过充保护电压", "SecondaryOverVoltage", 2),
        ]
    out += [
        cb("OCD1V", "放电过流1保护电压", "DischargeOverCurrent1Voltage", 1, OCD1V_16),
        cb("OCD1T", "放电过流1延时", "DischargeOverCurrent1Delay", 1, OCD1T_16),
        cb("OCD2V", "放电过流2保护电压", "DischargeOverCurrent2Voltage", 1, OCD2V_16),
        cb("OCD2T", "放电过流2延时", "DischargeOverCurrent2Delay", 1, FAST_DELAY_16),
        cb("SCV", "短路保护电压", "ShortCircuitVoltage", 1, SCV_16),
        cb("SCT", "短路保护延时", "ShortCircuitDelay", 1, SCT_16),
    ]
    if combos_all:
        out += [
            cb("OCCV", "充电过流保护电压", "ChargeOverCurrentVoltage", 1, OCD1V_16),
            cb("OCCT", "充电过流延时", "ChargeOverCurrentDelay", 1, FAST_DELAY_16),
            cb("CHS", "充放电状态检测电压", "ChargeStateVoltage", 1, CHS_4),
            cb("MOST", "MOS开启延时", "MOSDelay", 1, MOST_4),
            cb("OCRT", "过流恢复延时", "OverCurrentRecoverDelay", 1, RECOVER_4),
            cb("PFT", "二次过充保护延时", "SecondaryOverVoltageDelay", 1, RECOVER_4),
        ]
    else:
        out += [
            raw("OCCV", "充电过流保护电压", "ChargeOverCurrentVoltage"),
            raw("OCCT", "充电过流延时", "ChargeOverCurrentDelay"),
            raw("CHS", "充放电状态检测电压", "ChargeStateVoltage"),
            raw("MOST", "MOS开启延时", "MOSDelay"),
            raw("OCRT", "过流恢复延时", "OverCurrentRecoverDelay"),
            raw("PFT", "二次过充保护延时", "SecondaryOverVoltageDelay"),
        ]
    if temps_raw:
        out += temperatures(expr=None, mx=65535, mn=0, unit="DEC")
    else:
        out += temperatures(mx=4731, mn=0)
    return out


def map1(variant=False):
    """Boards with the SH367309 front end; the variant keeps more OCV temperature points."""
    return (head()
            + sleep_and_balance(dif_width=1 if variant else 2)
            + capacity()
            + cycles(2) + ocv(21) + ocv_temperatures(5 if variant else 3)
            + [le("cWorkCurr", "工作电流阈值", "WorkCurrent", 4, 100000, 0, unit="0.1mA"),
               le("cDsgSelf", "自放电率", "SelfDischargeRate", 2, 1000, 0, unit="‰"),
               filler(1 if variant else 2), filler(2), filler(4)]
            + sh367309())


def soft_board(*, cell_max=32, bal_dif_width=1, second_capacity=False, n_cycles, n_ocv, n_oct,
               n_cellmap, work_width, with_calibration, protection, combos, temps=8, temp_tips=()):
    """Boards that protect in software: sleep, balance, capacity tables, cell map and protection."""
    out = head(cell_max) + sleep_and_balance(dif_width=bal_dif_width) + capacity(second_capacity)
    out += cycles(n_cycles) + ocv(n_ocv) + ocv_temperatures(n_oct)
    out.append(le("cWorkCurr", "工作电流阈值", "WorkCurrent", work_width, 100000 if work_width == 4 else 60000, 0,
                  unit="0.1mA" if work_width == 4 else "mA"))
    out.append(le("cDsgSelf", "自放电率", "SelfDischargeRate", 2, 10000, 0, unit="0.01%"))
    if with_calibration:
        out += calibration()
    out += cell_map(n_cellmap)
    out.append(le("cFacVoltage", "出厂电压", "FactoryVoltage", 4, PACK_MV_MAX, 0, unit="mV"))
    out.append(le("cOverVoltage", "总压过压保护值", "PackOverVoltage", 2, 65535, 0, unit="mV"))
    out += protection
    out += combos
    out += temperatures(temps, tips=temp_tips)
    return out


def level_table():
    """Three-level warnings and faults of the large board."""
    out = []

    def group(level, what, en, tags, value_width, mx, mn, unit, delay_unit="S", expr=None, names=None):
        lz = {1: "一级告警", 2: "二级故障", 3: "三级故障"}[level]
        le_ = {1: "W1", 2: "W2", 3: "W3"}[level]
        zh = names or {}
        rows = [
            (tags[0], zh.get(0, lz + what), le_ + en, value_width, mx, mn, expr, unit),
            (tags[1], zh.get(1, lz + what + "恢复"), le_ + en + "Recover", value_width, mx, mn, expr, unit),
        ]
        if len(tags) > 2:
            rows += [
                (tags[2], lz + what + "延时", le_ + en + "Delay", 1, 255, 0, None, delay_unit),
                (tags[3], lz + what + "恢复延时", le_ + en + "RecoverDelay", 1, 255, 0, None, delay_unit),
            ]
        if len(tags) > 4:
            rows.append((tags[4], lz + what + "切断延时", le_ + en + "OffDelay", 1, 255, 0, None, delay_unit))
        for tag, z, e, w, x, n, ex, u in rows:
            out.append(le(tag, z, e, w, x, n, ex, u))

    def tags(prefix, off=True):
        t = [prefix, prefix + "R", prefix + "Delay", prefix + "RDelay"]
        return t + [prefix + "OffDelay"] if off else t

    group(1, "单体过压", "CellOverVoltage", tags("W1HV"), 2, 4500, 2500, "mV")
    # The cell under-voltage and pack over-voltage rows share the cell over-voltage tags.
    group(1, "单体欠压", "CellUnderVoltage", ["W1LV", "W1LVR", "W1HVDelay", "W1HVRDelay", "W1HVOffDelay"],
          2, 3500, 1500, "mV")
    group(1, "总压过压", "PackOverVoltage", ["W1HV", "W1HVSR", "W1HVSDelay", "W1HVSRDelay", "W1HVSOffDelay"],
          4, PACK_MV_MAX, 0, "mV")
    group(1, "总压欠压", "PackUnderVoltage", tags("W1LVS"), 4, PACK_MV_MAX, 0, "mV")
    group(2, "总压过压", "PackOverVoltage", tags("W2HVS", False), 4, PACK_MV_MAX, 0, "mV", "250mS")
    group(2, "总压欠压", "PackUnderVoltage", tags("W2LVS", False), 4, PACK_MV_MAX, 0, "mV", "250mS")
    group(2, "压差过大", "CellVoltageDiff", tags("W2HVDiff", False), 2, 2000, 0, "mV", "250mS")
    group(3, "压差过大", "CellVoltageDiff", tags("W3HVDiff", False), 2, 2000, 0, "mV", "250mS")
    group(1, "放电高温", "DischargeHighTemp", tags("W1HTD"), 2, 3931, 2231, "℃", expr=T)
    group(1, "充电高温", "ChargeHighTemp", tags("W1HTC"), 2, 3931, 2231, "℃", expr=T)
    group(1, "放电低温", "DischargeLowTemp", tags("W1LTD"), 2, 3931, 2231, "℃", expr=T)
    group(1, "充电低温", "ChargeLowTemp", tags("W1LTC"), 2, 3931, 2231, "℃", expr=T)
    group(2, "放电高温", "DischargeHighTemp", tags("W2HTD", False), 2, 3931, 2231, "℃", "250mS", T,
          {1: "二级故障高温报警恢复"})
    group(2, "充电高温", "ChargeHighTemp", tags("W2HTC", False), 2, 3931, 2231, "℃", "250mS", T,
          {1: "二级故障高温报警恢复"})
    group(2, "放电低温", "DischargeLowTemp", tags("W2LTD", False), 2, 3931, 2231, "℃", "250mS", T)
    group(2, "充电低温", "ChargeLowTemp", tags("W2LTC", False), 2, 3931, 2231, "℃", "250mS", T)
    group(2, "温差过大", "TempDiff", tags("W2HTDiff", False), 1, 250, 0, "℃", "250mS", D10)
    group(3, "温差过大", "TempDiff", tags("W3HTDiff", False), 1, 250, 0, "℃", "250mS", D10)
    out[-3]["expr"] = S10   # W3HTDiffR
    group(1, "放电过流", "DischargeOverCurrent", tags("W1DOC"), 2, 30000, 0, "0.1A")
    group(1, "充电过流", "ChargeOverCurrent", tags("W1COC"), 2, 30000, 0, "0.1A")
    group(2, "放电过流", "DischargeOverCurrent", tags("W2DOC", False), 1, 255, 0, "A", "250mS")
    group(2, "充电过流", "ChargeOverCurrent", tags("W2COC", False), 1, 255, 0, "A", "250mS")
    group(1, "绝缘电阻过低", "LowInsulation", tags("W1LR"), 2, 65535, 0, "KΩ")
    group(2, "SOC过低", "LowSOC", ["W2LSOC", "W2LSOCR"], 1, 100, 0, "%")
    group(3, "SOC过低", "LowSOC", ["W3LSOC", "W3LSOCR"], 1, 100, 0, "%")
    return out


def map4():
    out = [
        le("cFacKey", "制造密码", "Password", 2, 50000, 1),
        le("cBoardID", "保护板地址", "BMSAddress", 1, 255, 1),
        le("cCANID", "CAN通讯ID", "CANID", 4, 536870911, 0, unit="DEC"),
        cb("CAN1Profile", "CAN1协议", "CAN1Profile", 1, CAN_PROFILES_8),
        cb("UARTProfile", "UART协议", "UARTProfile", 1, UART_PROFILES_3),
        cb("UARTProfile", "RS485协议", "RS485Profile", 1, UART_PROFILES_3),
    ]
    out += [le("CellNumMap", "第%d片采集芯片串数" % i, "AFE%dCells" % i, 1, 16, 0, unit="-") for i in range(1, 9)]
    out.append(le("TotalCellNum", "总串数", "TotalCells", 1, 128, 1, unit="-"))
    out += [le("CellTempMap", "第%d片采集芯片温度数" % i, "AFE%dTemps" % i, 1, 8, 0, unit="-") for i in range(1, 9)]
    out += [
        cb("TotalTempNum", "总温度数", "TotalTemps", 1, SENSORS_16),
        cb("ChargeHeatEn", "充电加热使能", "ChargeHeatEnable", 1, ENABLE_2),
        cb("DisChargeHeatEn", "放电加热使能", "DischargeHeatEnable", 1, ENABLE_2),
        le("ChargeHeatTemperature", "充电加热开启温度", "ChargeHeatOn", 2, 3231, 2231, T, "℃"),
        le("ChargeHeatTemperatureR", "充电加热停止温度", "ChargeHeatOff", 2, 3331, 2231, T, "℃"),
        le("DisChargeHeatTemperature", "放电加热开启温度", "DischargeHeatOn", 2, 3231, 2231, T, "℃"),
        le("FacVoltage", "出厂总压", "FactoryPackVoltage", 4, PACK_MV_MAX, 0, unit="mV"),
    ]
    out += level_table()
    out += [
        le("SmallCurrentWaitTime", "小电流等待时间", "SmallCurrentWait", 1, 255, 0, ID, "S"),
        le("SmallCurrentWin", "小电流窗口", "SmallCurrentWindow", 1, 100, 0, unit="0.1A"),
    ]
    out += cycles(58) + ocv(21)
    return out


def map10():
    """Big-endian board with the SH367309 front end and software voltage limits."""
    out = head() + sleep_and_balance(bal_on_width=2, bal_on_expr=X250, sleep_expr=X250) + capacity()
    out += cycles(2) + ocv(11) + ocv_temperatures(1)
    out += [le("cWorkCurr", "工作电流阈值", "WorkCurrent", 4, 100000, 0, unit="0.1mA"),
            le("cDsgSelf", "自放电率", "SelfDischargeRate", 2, 1000, 0, unit="‰"),
            filler(4)]
    out += sh367309(temps_raw=True, wide=False, combos_all=False)
    out += [
        le("OverVoltage", "软件过压保护电压", "SoftOverVoltage", 2, 450, 300, X10, "mV"),
        le("OverVoltage", "软件过压保护延时", "SoftOverVoltageDelay", 2, 240, 0, X250, "mS"),
        le("BalVoltageOn", "软件均衡开启电压", "SoftBalanceVoltage", 2, 450, 250, X10, "mV"),
        le("BalVoltageOn", "软件均衡开启延时", "SoftBalanceDelay", 2, 240, 0, X250, "mS"),
        le("cOverVoltage", "软件过压恢复电压", "SoftOverVoltageRecover", 2, 450, 300, X10, "mV"),
        le("cFacVoltage", "出厂校准电压", "FactoryCalibrationVoltage", 2, 450, 0, X10, "mV"),
        le("OCD1T", "软件放电过流延时", "SoftDischargeOverCurrentDelay", 2, 240, 0, X250, "mS"),
    ]
    return out


MAP_TIPS = ("OV", "OVR", "UV", "UVR", "OCD1V", "OCCV")

MAPS = {
    1: dict(start="0x0052", endian="LITTLE_ENDIAN", english=True, widths=(24, 51, 3), params=map1()),
    2: dict(start="0x0020", endian="LITTLE_ENDIAN", english=True, widths=(28, 48, 2),
            params=soft_board(n_cycles=4, n_ocv=11, n_oct=2, n_cellmap=12, work_width=2,
                              with_calibration=False,
                              protection=software_protection(tips=MAP_TIPS, lows=False),
                              combos=[SCT, LDRT, CHS, PFT], temp_tips=("OTC", "UTC"))),
    3: dict(start="0x0078", endian="LITTLE_ENDIAN", english=False, widths=(28, 53, 7),
            params=soft_board(n_cycles=10, n_ocv=11, n_oct=2, n_cellmap=12, work_width=4,
                              with_calibration=False,
                              protection=software_protection(wide_currents=True),
                              combos=[SCT, LDRT, CHS, MOST])),
    4: dict(start="0x00C8", endian="LITTLE_ENDIAN", english=False, widths=(107, 113, 10), params=map4()),
    5: dict(start="0x00B4", endian="LITTLE_ENDIAN", english=False, widths=(34, 55, 7),
            params=soft_board(second_capacity=True, n_cycles=10, n_ocv=11, n_oct=4, n_cellmap=16,
                              work_width=4, with_calibration=True,
                              protection=software_protection(), combos=[SCT, LDRT, CHS])),
    6: dict(start="0x0052", endian="LITTLE_ENDIAN", english=True, widths=(28, 49, 3), params=map1(variant=True)),
    7: dict(start="0x0020", endian="LITTLE_ENDIAN", english=False, widths=(36, 53, 7),
            params=soft_board(second_capacity=True, n_cycles=8, n_ocv=11, n_oct=5, n_cellmap=16,
                              work_width=4, with_calibration=True,
                              protection=software_protection(x10=("OCD1V", "OCD2V", "OCCV", "SCV"),
                                                             x250=("OVT", "UVT", "OCD1T", "OCCT")),
                              combos=[SCT, LDRT, CHS, PFT])),
    8: dict(start="0x00A0", endian="LITTLE_ENDIAN", english=False, widths=(32, 54, 7),
            params=soft_board(second_capacity=True, n_cycles=10, n_ocv=11, n_oct=3, n_cellmap=16,
                              work_width=4, with_calibration=True,
                              protection=software_protection(), combos=[SCT, LDRT, CHS])),
    9: dict(start="0x0078", endian="BIG_ENDIAN", english=True, widths=(27, 54, 7),
            params=soft_board(second_capacity=True, n_cycles=10, n_ocv=11, n_oct=2, n_cellmap=12,
                              work_width=4, with_calibration=True,
                              protection=software_protection(x10=("OCD1V", "OCD2V", "OCCV", "SCV"), tips=MAP_TIPS),
                              combos=[SCT, CHS, SYS_ENABLE], temps=7, temp_tips=("OTC", "UTC"))),
    10: dict(start="0x0052", endian="BIG_ENDIAN", english=True, widths=(21, 51, 3), params=map10()),
}

# One tip on the cell count of board type 7.
MAPS[7]["params"][2]["tip"] = ("更改串数后需重启保护板", "Restart the board after changing the cell count")


def fill(layout):
    """Appends null parameters until the widths match the board's block."""
    params = list(layout["params"])
    for width, target in zip((1, 2, 4), layout["widths"]):
        have = sum(1 for p in params if p["width"] == width)
        if have > target:
            raise SystemExit("too many %d-byte parameters: %d > %d" % (width, have, target))
        params += [filler(width) for _ in range(target - have)]
    return params


def element(lines, indent, tag, text):
    if text == BLANK:
        lines.append("%s<%s><![CDATA[ ]]></%s>" % (indent, tag, tag))
    else:
        lines.append("%s<%s>%s</%s>" % (indent, tag, escape(str(text)), tag))


def render(layout):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<config_limit>", "  <sys_config>"]
    element(lines, "    ", "start_address", layout["start"])
    element(lines, "    ", "endian", layout["endian"])
    lines += ["  </sys_config>", "  <config_map>"]
    for p in fill(layout):
        ind = "      "
        lines.append("    <%s>" % p["tag"])
        element(lines, ind, "name", p["zh"])
        if layout["english"]:
            element(lines, ind, "english_name", p["en"])
        element(lines, ind, "byte_number", p["width"])
        element(lines, ind, "type", p["type"])
        if p["type"] == "line_edit":
            element(lines, ind, "max", p["max"])
            element(lines, ind, "min", p["min"])
        if p["expr"]:
            element(lines, ind, "num_to_display", p["expr"][0])
            element(lines, ind, "display_to_num", p["expr"][1])
        if p["unit"] is not None:
            element(lines, ind, "unit", p["unit"])
        if p["items"]:
            lines.append(ind + "<items>")
            for i, (name, value) in enumerate(p["items"], 1):
                lines.append("%s  <item_%d>" % (ind, i))
                element(lines, ind + "    ", "name", name)
                element(lines, ind + "    ", "value", value)
                lines.append("%s  </item_%d>" % (ind, i))
            lines.append(ind + "</items>")
        if p["tip"]:
            element(lines, ind, "tip", p["tip"][0])
            if layout["english"]:
                element(lines, ind, "english_tip", p["tip"][1])
        lines.append("    </%s>" % p["tag"])
    lines += ["  </config_map>", "</config_limit>"]
    return "\ufeff" + "\r\n".join(lines) + "\r\n"


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "Voltaro")
    os.makedirs(out_dir, exist_ok=True)
    for board, layout in MAPS.items():
        params = fill(layout)
        with open(os.path.join(out_dir, "config_limit_%d.xml" % board), "w", encoding="utf-8", newline="") as f:
            f.write(render(layout))
        print("map %2d: %3d parameters, %3d bytes, %2d fillers added" % (
            board, len(params), sum(p["width"] for p in params), len(params) - len(layout["params"])))


if __name__ == "__main__":
    main()
