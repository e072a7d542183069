#!/usr/bin/env python3
# The reference table of FTestPValue (compare_test.cpp), computed apart from
# the program: the upper tail of the F distribution two independent ways:
#  1. standard library only: the regularised incomplete beta
#     I_x(d2/2, d1/2), x = d2/(d2 + d1 F), by tanh-sinh quadrature of
#     t^(a-1) (1-t)^(b-1) over [0, x] (endpoint singularities handled by
#     the double-exponential substitution);
#  2. mpmath: quadrature of the F density itself from F to infinity.
import math, mpmath

def tanh_sinh(f, lo, hi, h=1.0/64, kmax=6.0):
    # x = c + r tanh(pi/2 sinh u); dx = r pi/2 cosh u / cosh^2(pi/2 sinh u) du
    c, r = (lo+hi)/2.0, (hi-lo)/2.0
    s = 0.0
    n = int(kmax/h)
    for i in range(-n, n+1):
        u = i*h
        q = math.pi/2*math.sinh(u)
        w = math.pi/2*math.cosh(u)/math.cosh(q)**2
        # distance to the nearer end, kept exact for the singular factor
        d = r/(math.exp(q)*math.cosh(q))  # = r (1 - tanh q)
        if i < 0:
            d = r/(math.exp(-q)*math.cosh(q))
            x = lo + d
        else:
            x = hi - d
        if w == 0.0 or not (lo < x < hi):
            continue
        s += w*f(x, d, i < 0)
    return s*h*r

def p_stdlib(F, d1, d2):
    a, b = d2/2.0, d1/2.0
    x = d2/(d2 + d1*F)
    lbeta = math.lgamma(a) + math.lgamma(b) - math.lgamma(a+b)
    def g(t, d, near_lo):
        tt = d if near_lo else t
        return math.exp((a-1.0)*math.log(tt) + (b-1.0)*math.log1p(-t) - lbeta)
    return tanh_sinh(g, 0.0, x)

def p_mpmath(F, d1, d2):
    mpmath.mp.dps = 40
    d1, d2 = mpmath.mpf(d1), mpmath.mpf(d2)
    dens = lambda x: mpmath.sqrt((d1*x)**d1 * d2**d2 / (d1*x + d2)**(d1+d2)) / (x * mpmath.beta(d1/2, d2/2))
    return mpmath.quad(dens, [F, 2*F, 10*F, 100*F, mpmath.inf], maxdegree=10)

cases = [(4.0,1,10),(1.0,1,1),(4.96,1,10),(2.5,2,12),(10.0,1,14),(0.5,3,20),(3.0,2,5),(7.5,1,30),(1.2,4,8),(25.0,1,20),(0.05,1,9),(142.9,1,9),(0.8,2,40),(6.0,3,3)]
for F, d1, d2 in cases:
    a = p_stdlib(F,d1,d2); b = p_mpmath(F,d1,d2)
    print("%-6g %2d %2d  %.12g  %s  rel %.1e" % (F, d1, d2, a, mpmath.nstr(b, 13), abs(a-float(b))/float(b)))
