"""Independent profile-likelihood 95 % limits of the Michaelis-Menten fit
Y = Vmax*S/(Km + S), computed without the program: standard library only.

For a fixed Km the model is linear in Vmax, so the profile sum of squares of
Km is exact: SSR(Km) = sum(y^2) - (sum(y*g))^2 / sum(g^2), g = S/(Km + S).
For a fixed Vmax the sum of squares is minimised over Km by a log grid and a
golden-section refinement. The threshold is SSR_min * (1 + t^2/(n - p)), with
t the 97.5 % point of Student's t, found by bisection on the t distribution
function, itself integrated from the density by Simpson's rule. Each limit is
the crossing of the threshold found by bisection.
"""
import math

def t_cdf(t, nu, steps=20000):
    c = math.exp(math.lgamma((nu + 1) / 2) - math.lgamma(nu / 2)) / math.sqrt(nu * math.pi)
    f = lambda x: c * (1 + x * x / nu) ** (-(nu + 1) / 2)
    h = t / steps
    s = f(0) + f(t)
    for i in range(1, steps):
        s += (4 if i % 2 else 2) * f(i * h)
    return 0.5 + s * h / 3

def t_quantile(p, nu):
    lo, hi = 0.0, 50.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if t_cdf(mid, nu) < p: lo = mid
        else: hi = mid
    return (lo + hi) / 2

def ssr(km, vm, s, y):
    return sum((yi - vm * si / (km + si)) ** 2 for si, yi in zip(s, y))

def profile_km(km, s, y):
    g = [si / (km + si) for si in s]
    sgg = sum(gi * gi for gi in g)
    syg = sum(yi * gi for yi, gi in zip(y, g))
    return sum(yi * yi for yi in y) - syg * syg / sgg, syg / sgg

def golden(f, a, b, tol=1e-15):
    r = (math.sqrt(5) - 1) / 2
    c, d = b - r * (b - a), a + r * (b - a)
    fc, fd = f(c), f(d)
    while abs(b - a) > tol * max(abs(a), abs(b)):
        if fc < fd: b, d, fd = d, c, fc; c = b - r * (b - a); fc = f(c)
        else: a, c, fc = c, d, fd; d = a + r * (b - a); fd = f(d)
    return (a + b) / 2

def minimise_log(f, lo, hi, points=4000):
    grid = [lo * (hi / lo) ** (i / points) for i in range(points + 1)]
    vals = [f(x) for x in grid]
    i = min(range(len(vals)), key=vals.__getitem__)
    x = golden(f, grid[max(i - 1, 0)], grid[min(i + 1, points)])
    return x, f(x)

def crossing(f, inside, outside, thr):
    # f(inside) < thr <= f(outside)
    for _ in range(200):
        mid = (inside + outside) / 2
        if f(mid) < thr: inside = mid
        else: outside = mid
        if abs(outside - inside) <= 1e-13 * abs(mid): break
    return (inside + outside) / 2

def limits(name, s, y, km_bounds, vm_bounds):
    n, p = len(s), 2
    t = t_quantile(0.975, n - p)
    km_hat, smin = minimise_log(lambda k: profile_km(k, s, y)[0], *km_bounds)
    vm_hat = profile_km(km_hat, s, y)[1]
    thr = smin * (1 + t * t / (n - p))
    pk = lambda k: profile_km(k, s, y)[0]
    pv = lambda v: minimise_log(lambda k: ssr(k, v, s, y), *km_bounds, points=400)[1]
    print(f"{name}: n={n} t={t:.10f} Km={km_hat:.10g} Vmax={vm_hat:.10g} SSRmin={smin:.10g} threshold={thr:.10g}")
    print("  Km   profile [%.10g, %.10g]" % (crossing(pk, km_hat, km_bounds[0], thr), crossing(pk, km_hat, km_bounds[1], thr)))
    print("  Vmax profile [%.10g, %.10g]" % (crossing(pv, vm_hat, vm_bounds[0], thr), crossing(pv, vm_hat, vm_bounds[1], thr)))

print("t(0.975, 10) =", t_quantile(0.975, 10), " t(0.975, 9) =", t_quantile(0.975, 9))
s = [0.02, 0.02, 0.06, 0.06, 0.11, 0.11, 0.22, 0.22, 0.56, 0.56, 1.10, 1.10]
treated = [76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200]
limits("treated", s, treated, (0.001, 1.0), (1.0, 10000.0))
untreated = [67, 51, 84, 86, 98, 115, 131, 124, 144, 158, 160]
limits("untreated", s[:11], untreated, (0.0001, 10.0), (1.0, 10000.0))
