#!/usr/bin/env python3
"""Writes the decQuad case table (ion/tests/data/decquad_cases.txt).

Each line: OP ROUNDING ARG... -> RESULT FLAGS
  OP       tostr, add, sub, mul, divint, rem, scaleb, compare, comparetotal,
           tointegral, reduce, toint32, touint32, fromint32
  ROUNDING half_even, half_up, half_down, up, down, ceiling, floor, 05up
  ARG      operand text (read with decQuadFromString, round half even)
  RESULT   decQuadToString of the result; an integer or "invalid" for
           toint32/touint32
  FLAGS    comma-separated conditions raised by the operation, or "-"
Lines starting with '#' are comments.

The expected values come from Python's decimal module with the decQuad
context (34 digits, Emax 6144, Emin -6143, clamp 1).  Run it from anywhere:
    python3 ion/tests/tools/gen_decquad_cases.py > ion/tests/data/decquad_cases.txt
"""
import decimal
import random
from decimal import Decimal

ROUNDINGS = {
    'half_even': decimal.ROUND_HALF_EVEN,
    'half_up': decimal.ROUND_HALF_UP,
    'half_down': decimal.ROUND_HALF_DOWN,
    'up': decimal.ROUND_UP,
    'down': decimal.ROUND_DOWN,
    'ceiling': decimal.ROUND_CEILING,
    'floor': decimal.ROUND_FLOOR,
    '05up': decimal.ROUND_05UP,
}

FLAG_NAMES = [
    (decimal.InvalidOperation, 'Invalid'),
    (decimal.DivisionByZero, 'DivByZero'),
    (decimal.Overflow, 'Overflow'),
    (decimal.Underflow, 'Underflow'),
    (decimal.Subnormal, 'Subnormal'),
    (decimal.Inexact, 'Inexact'),
    (decimal.Rounded, 'Rounded'),
    (decimal.Clamped, 'Clamped'),
]


def context(rounding='half_even'):
    return decimal.Context(prec=34, Emax=6144, Emin=-6143, clamp=1,
                           rounding=ROUNDINGS[rounding], traps=[])


def flags_of(ctx):
    names = [name for sig, name in FLAG_NAMES if ctx.flags[sig]]
    return ','.join(names) if names else '-'


def operand(text):
    return context().create_decimal(text)


lines = []


def emit(op, rounding, args, result, flags):
    for a in args:
        assert ' ' not in a and a, a
    lines.append('%s %s %s -> %s %s' % (op, rounding, ' '.join(args), result, flags))


def binary(op, a, b, rounding='half_even'):
    ctx = context(rounding)
    x, y = operand(a), operand(b)
    fn = {
        'add': ctx.add, 'sub': ctx.subtract, 'mul': ctx.multiply,
        'divint': ctx.divide_int, 'rem': ctx.remainder, 'scaleb': ctx.scaleb,
        'compare': ctx.compare, 'comparetotal': ctx.compare_total,
    }[op]
    r = fn(x, y)
    emit(op, rounding, [a, b], str(r), flags_of(ctx))


def tostr(text, rounding='half_even'):
    ctx = context(rounding)
    r = ctx.create_decimal(text)
    emit('tostr', rounding, [text], str(r), flags_of(ctx))


def unary(op, a, rounding='half_even'):
    ctx = context(rounding)
    x = operand(a)
    if op == 'tointegral':
        r = ctx.to_integral_value(x)
    else:
        r = ctx.normalize(x)
    emit(op, rounding, [a], str(r), flags_of(ctx))


def to_int(op, a, rounding):
    x = operand(a)
    lo, hi = (-2**31, 2**31 - 1) if op == 'toint32' else (0, 2**32 - 1)
    if not x.is_finite():
        emit(op, rounding, [a], 'invalid', 'Invalid')
        return
    v = int(x.to_integral_value(rounding=ROUNDINGS[rounding]))
    if lo <= v <= hi:
        emit(op, rounding, [a], str(v), '-')
    else:
        emit(op, rounding, [a], 'invalid', 'Invalid')


def section(title):
    lines.append('# ' + title)


rng = random.Random(20240611)


def rand_digits(n):
    s = str(rng.randint(1, 9))
    return s + ''.join(str(rng.randint(0, 9)) for _ in range(n - 1))


def rand_num(max_digits=34, emin=-40, emax=40, sign=True):
    d = rand_digits(rng.randint(1, max_digits))
    e = rng.randint(emin, emax)
    s = '-' if sign and rng.random() < 0.4 else ''
    return '%s%sE%d' % (s, d, e)


section('text round trips')
for t in ['0', '-0', '0.000', '-0.000', '1.23E+5', '123e2', '1E-7', '0.000001', '0.0000001',
          '1E+0', '1E+1', '100', '1.000', '12345678901234567890123456789012.34',
          '9999999999999999999999999999999999', '-9999999999999999999999999999999999E+6111',
          '1E-6176', '-1E-6176', '0E-6176', '0E+6111', '1E+6144', '9.999999999999999999999999999999999E+6144',
          '1E-6143', '1.000000000000000000000000000000000E-6143', '0.1', '.5', '-.5e-3', '1.', '+7',
          '1.E3', '0.0000012345', '0.00000012345', '123456789.123456789', '5E-2', '-12.340E+3',
          'Infinity', '-Infinity', 'Inf', '-inf', 'INFINITY', 'NaN', '-NaN', 'nan', 'sNaN', '-sNaN', 'NaN123',
          'sNaN0045', 'NaN0', 'NaN' + '9' * 33,
          '1e', 'e5', '.', '', '1.2.3', '--1', '1e+', 'abc', 'Infinit', 'NaNx', '1,5', '0x10', 'NaN' + '1' * 34]:
    if t == '':
        continue
    tostr(t)

section('35 and more digits round half even')
for t in ['12345678901234567890123456789012345', '12345678901234567890123456789012355',
          '12345678901234567890123456789012365', '12345678901234567890123456789012345000001',
          '99999999999999999999999999999999995', '99999999999999999999999999999999994',
          '1.0000000000000000000000000000000000', '-1234567890123456789012345678901234.5',
          '-1234567890123456789012345678901233.5', '0.12345678901234567890123456789012345678901234567890',
          '1234567890123456789012345678901234567890E-6200']:
    tostr(t)
for mode in ROUNDINGS:
    tostr('12345678901234567890123456789012345', mode)
    tostr('-12345678901234567890123456789012345', mode)
    tostr('12345678901234567890123456789012351', mode)

section('exponent limits: overflow, clamping, subnormals')
for t in ['1E+6145', '-1E+6145', '1E+6112', '12E+6111', '0E+9999', '0E-9999', '-0E-99999',
          '10E-6177', '1E-6177', '5E-6177', '6E-6177', '15E-6177', '25E-6177', '1E-6200',
          '123456789E-6180', '1.234567890123456789012345678901234E-6170',
          '9.9999999999999999999999999999999995E+6144', '1E+999999999999999999',
          '1E-999999999999999999', '0.' + '0' * 50 + '1E+40']:
    tostr(t)
for mode in ROUNDINGS:
    tostr('1E+6145', mode)
    tostr('-1E+6145', mode)
    tostr('1E-6177', mode)
    tostr('-1E-6177', mode)

section('add and subtract')
add_cases = [('1', '1'), ('1.23E+5', '-0.001'), ('0', '-0'), ('-0', '-0'), ('0.00', '1E+2'), ('1E+10', '0E-100'),
             ('1', '-1'), ('1.0', '-1'), ('9999999999999999999999999999999999', '1'),
             ('9999999999999999999999999999999999', '0.5'), ('9999999999999999999999999999999999', '0.4'),
             ('1E+30', '1E-30'), ('1E+30', '-1E-30'), ('1E+6111', '1E-6176'), ('1', '-1E-40'),
             ('1234567890123456789012345678901234', '-1234567890123456789012345678901233.5'),
             ('9.999999999999999999999999999999999E+6144', '1E+6111'), ('1E-6176', '1E-6176'),
             ('1E-6176', '-1E-6176'), ('Infinity', '-Infinity'), ('Infinity', '1'), ('-Infinity', '-Infinity'),
             ('NaN', '1'), ('1', 'sNaN12'), ('NaN3', 'sNaN4'), ('-NaN5', 'NaN6'), ('5E-3', '5E+3'),
             ('1E+34', '1'), ('1E+33', '0.5'), ('1E+33', '1.5'), ('-1E+33', '-2.5')]
for a, b in add_cases:
    binary('add', a, b)
    binary('sub', a, b)
for mode in ROUNDINGS:
    binary('add', '1', '-1', mode)
    binary('add', '9999999999999999999999999999999999', '0.5', mode)
    binary('sub', '-9999999999999999999999999999999999', '0.5', mode)
    binary('add', '9.999999999999999999999999999999999E+6144', '1E+6111', mode)
for _ in range(40):
    binary('add', rand_num(), rand_num())
for _ in range(15):
    binary('add', rand_num(emin=-60, emax=60), rand_num(emin=-6, emax=6))

section('multiply')
mul_cases = [('2', '3'), ('-2', '3'), ('0', '-5'), ('-0', '-0'), ('1.20', '3'), ('0.5', '0.5'),
             ('9999999999999999999999999999999999', '9999999999999999999999999999999999'),
             ('1234567890123456789', '98765432109876543210'), ('1E+3000', '1E+3145'), ('1E+3000', '1E+3200'),
             ('-1E+5000', '1E+5000'), ('1E-3000', '1E-3200'), ('1E-3000', '1E-3176'), ('3E-3000', '5E-3177'),
             ('1E-5000', '1E-5000'), ('0E-5000', '1E-5000'), ('0E+5000', '1E+5000'), ('Infinity', '0'),
             ('-Infinity', '2'), ('Infinity', '-Infinity'), ('sNaN', '0'), ('NaN7', 'Infinity'),
             ('1.5', '1.5'), ('12345678901234567', '12345678901234567')]
for a, b in mul_cases:
    binary('mul', a, b)
for mode in ROUNDINGS:
    binary('mul', '9999999999999999999999999999999999', '9999999999999999999999999999999999', mode)
    binary('mul', '-1E+4000', '1E+4000', mode)
for _ in range(30):
    binary('mul', rand_num(), rand_num())

section('divide integer and remainder')
div_cases = [('7', '2'), ('-7', '2'), ('7', '-2'), ('1', '3'), ('0', '5'), ('-0', '5'), ('0', '-5'),
             ('7.5', '2'), ('7', '0.3'), ('1E+34', '1'), ('1E+33', '1'), ('9999999999999999999999999999999999', '1'),
             ('1E+40', '3'), ('12345678901234567890', '1000000000'), ('1E-10', '3'), ('1', '1E+10'),
             ('123.456', '0.001'), ('5', '0'), ('0', '0'), ('-5', '-0'), ('Infinity', '3'), ('Infinity', 'Infinity'),
             ('3', 'Infinity'), ('-3', 'Infinity'), ('NaN', '3'), ('3', 'sNaN'), ('2.00', '1.0'),
             ('1E+6111', '3'), ('18446744073709551616', '1000000000'), ('1.5E-6170', '1E-6176')]
for a, b in div_cases:
    binary('divint', a, b)
    binary('rem', a, b)
for _ in range(25):
    a, b = rand_num(emin=-10, emax=10), rand_num(max_digits=20, emin=-10, emax=10)
    binary('divint', a, b)
    binary('rem', a, b)

section('scaleb')
for a, b in [('1', '2'), ('1.23', '-2'), ('-7E+3', '5'), ('1', '6144'), ('1', '6145'), ('1', '-6176'),
             ('1', '-6177'), ('12', '-6177'), ('0', '7000'), ('-0', '-7000'), ('1', '1.0'), ('1', '0.5'),
             ('1', '12356'), ('1', '12357'), ('1', '-12356'), ('1', '-12357'), ('Infinity', '3'),
             ('1', 'Infinity'), ('NaN', '1'), ('1', 'sNaN'), ('9999999999999999999999999999999999', '6111'),
             ('9999999999999999999999999999999999', '6112'), ('5E+6100', '20'), ('1E+10', '-20')]:
    binary('scaleb', a, b)

section('compare')
for a, b in [('1', '2'), ('2', '1'), ('1', '1.00'), ('0', '-0'), ('-1', '1'), ('-2', '-1'),
             ('1E+5', '99999'), ('1.23E+5', '123000'), ('1E-6176', '0'), ('-Infinity', '-1E+6144'),
             ('Infinity', 'Infinity'), ('-Infinity', 'Infinity'), ('NaN', '1'), ('1', '-NaN2'), ('sNaN', '1'),
             ('NaN', 'sNaN3'), ('9999999999999999999999999999999999', '1E+34'),
             ('0.1000000000000000000000000000000001', '0.1')]:
    binary('compare', a, b)
for a, b in [('1', '1.00'), ('1.00', '1'), ('-1', '-1.00'), ('0', '-0'), ('NaN', 'sNaN'), ('-NaN', '-sNaN'),
             ('NaN1', 'NaN2'), ('-NaN1', '-NaN2'), ('Infinity', 'NaN'), ('-Infinity', '-1E+6144'),
             ('Infinity', 'Infinity'), ('1', '2'), ('0E+3', '0')]:
    binary('comparetotal', a, b)

section('to integral value and reduce')
for a in ['1.5', '2.5', '-2.5', '0.49', '-0.001', '123', '1E+3', '9.99', '0.000', 'Infinity', 'NaN', 'sNaN']:
    unary('tointegral', a)
for mode in ROUNDINGS:
    unary('tointegral', '-2.5', mode)
    unary('tointegral', '7.05', mode)
for a in ['1.200', '0.000', '-0E+5', '120E+6110', '100', 'Infinity', 'sNaN']:
    unary('reduce', a)

section('to int32 / uint32')
int_inputs = ['0', '-0', '2147483647', '2147483648', '-2147483648', '-2147483649', '4294967295', '4294967296',
              '2147483647.4', '2147483647.5', '-2147483648.5', '-0.4', '-0.6', '1.5', '2.5', '-2.5', '1E+9',
              '1E+10', '0E+20', '2.1E+9', '123.456', 'Infinity', 'NaN', 'sNaN']
for a in int_inputs:
    to_int('toint32', a, 'half_even')
    to_int('touint32', a, 'half_even')
for mode in ROUNDINGS:
    to_int('toint32', '-2.5', mode)
    to_int('touint32', '4294967295.5', mode)

section('from int32')
for n in [0, 1, -1, 2147483647, -2147483648]:
    emit('fromint32', 'half_even', [str(n)], str(Decimal(n)), '-')

print('# decQuad cases generated by ion/tests/tools/gen_decquad_cases.py; format described there.')
print('\n'.join(lines))
