# Reference values for general_fit_test.cpp, worked out by R's nls with
# indexed local parameters and weights. Run: Rscript reference.R
rd <- function(f, nx) {
  l <- readLines(f)[-(1:4)]
  d <- read.table(text = l[grepl("^[0-9]", l)])
  names(d) <- c(if (nx == 1) "s" else c("s", "i"), "v")
  d
}
aicc <- function(ssr, n, k) n * log(ssr / n) + 2 * k + (k + 1) * (2 * k) / (n - k - 1)
show <- function(tag, f, k = length(coef(f))) {
  s <- summary(f)$coefficients
  n <- length(residuals(f))
  ssr <- deviance(f)
  cat(sprintf("%s value %s\n", tag, paste(sprintf("%.12g", s[, 1]), collapse = " ")))
  cat(sprintf("%s se    %s\n", tag, paste(sprintf("%.12g", s[, 2]), collapse = " ")))
  cat(sprintf("%s ssr %.12g aicc %.12g\n", tag, ssr, aicc(ssr, n, k)))
  c(ssr = ssr, n = n, k = k)
}
ctl <- nls.control(tol = 1e-7, maxiter = 200, minFactor = 1e-10)

# Three Michaelis-Menten data sets, Km shared, Vmax local.
m <- do.call(rbind, lapply(1:3, function(g) cbind(rd(sprintf("mm_%d.dat", g), 1), g = g)))
shared <- nls(v ~ V[g] * s / (s + Km), m, start = list(Km = 1, V = c(40, 40, 40)), control = ctl)
a <- show("mm_shared", shared)
sep <- nls(v ~ V[g] * s / (s + Km[g]), m, start = list(Km = c(1, 1, 1), V = c(40, 40, 40)), control = ctl)
b <- show("mm_separate", sep)
av <- anova(shared, sep)
cat(sprintf("mm_test F %.12g df %d %d p %.12g dAICc %.12g\n", av$`F value`[2], av$Df[2], av$`Res.Df`[2],
            av$`Pr(>F)`[2], aicc(a["ssr"], a["n"], a["k"]) - aicc(b["ssr"], b["n"], b["k"])))

# Two competitive data sets, Ki shared, Km and Vmax local.
c <- do.call(rbind, lapply(1:2, function(g) cbind(rd(sprintf("comp_%d.dat", g), 2), g = g)))
ki <- nls(v ~ V[g] * s / (Km[g] * (1 + i / Ki) + s), c, start = list(Km = c(1, 1), V = c(30, 30), Ki = 1),
          control = ctl)
show("comp_shared_ki", ki)

# Km fixed at 2.5 for the three Michaelis-Menten data sets, Vmax local.
fx <- nls(v ~ V[g] * s / (s + 2.5), m, start = list(V = c(40, 40, 40)), control = ctl)
show("mm_fixed_km", fx)

# Weights on the first Michaelis-Menten data set.
d1 <- rd("mm_1.dat", 1)
show("w_y", nls(v ~ V * s / (s + Km), d1, start = list(Km = 1, V = 40), weights = 1 / d1$v, control = ctl))
wy2 <- nls(v ~ V * s / (s + Km), d1, start = list(Km = 1, V = 40), weights = 1 / d1$v^2, control = ctl)
show("w_y2", wy2)
w <- 1 / d1$v^2
mw <- sum(w * d1$v) / sum(w)
cat(sprintf("w_y2 rsq %.12g\n", 1 - deviance(wy2) / sum(w * (d1$v - mw)^2)))
# Weighted and shared: the three data sets with 1/y^2 and Km shared.
ws <- nls(v ~ V[g] * s / (s + Km), m, start = list(Km = 1, V = c(40, 40, 40)), weights = 1 / m$v^2, control = ctl)
show("mm_shared_y2", ws)

# Profile limits of the shared Km: where the refitted SSR reaches SSR_min (1 + t^2 / (n - p)).
df <- nrow(m) - 4
threshold <- deviance(shared) * (1 + qt(0.975, df)^2 / df)
held <- function(km) deviance(nls(v ~ V[g] * s / (s + km), m, start = list(V = c(50, 60, 70)), control = ctl))
km <- coef(shared)[["Km"]]
lo <- uniroot(function(k) held(k) - threshold, c(km / 2, km), tol = 1e-12)$root
hi <- uniroot(function(k) held(k) - threshold, c(km, km * 2), tol = 1e-12)$root
cat(sprintf("mm_shared profile Km %.12g %.12g\n", lo, hi))

# The three data sets as the groups of a table, weighted by 1/sd^2, Km shared.
p <- read.csv("plates.csv")
p$g <- as.integer(factor(p$plate))
sd <- nls(v ~ V[g] * s / (s + Km), p, start = list(Km = 1, V = c(40, 40, 40)), weights = 1 / p$sd^2, control = ctl)
show("table_sd_shared", sd)

# --compare of weighted global fits: every candidate fitted with the same
# weights and sharing (Hill's n, which Michaelis-Menten lacks, is local).
hs <- nls(v ~ V[g] * s^n[g] / (s^n[g] + K^n[g]), m, start = list(K = 2, V = c(50, 60, 70), n = c(1, 1, 1)),
          weights = 1 / m$v^2, control = ctl)
show("compare_y2_hill", hs)
av <- anova(ws, hs)
cat(sprintf("compare_y2_test F %.12g df %d %d p %.12g\n", av$`F value`[2], av$Df[2], av$`Res.Df`[2], av$`Pr(>F)`[2]))

# The competitive data sets weighted by 1/y, Ki shared, against the other
# inhibition models; the mixed model's two constants are both shared.
wc <- 1 / c$v
rivals <- list(
  competitive = nls(v ~ V[g] * s / (Km[g] * (1 + i / Ki) + s), c, start = list(Km = c(1, 1), V = c(30, 30), Ki = 1),
                    weights = wc, control = ctl),
  noncompetitive = nls(v ~ V[g] * s / ((s + Km[g]) * (1 + i / Ki)), c,
                       start = list(Km = c(1, 1), V = c(30, 30), Ki = 1), weights = wc, control = ctl),
  uncompetitive = nls(v ~ V[g] * s / (Km[g] + s * (1 + i / Ki)), c, start = list(Km = c(1, 1), V = c(30, 30), Ki = 1),
                      weights = wc, control = ctl),
  # Within the files' bounds, as the program keeps them: unbounded, its Ki2 wanders off.
  mixed = nls(v ~ V[g] * s / (Km[g] * (1 + i / Ki1) + s * (1 + i / Ki2)), c,
              start = list(Km = c(1, 1), V = c(30, 30), Ki1 = 1, Ki2 = 10), weights = wc, control = ctl,
              algorithm = "port", lower = c(0.01, 0.01, 1, 1, 0.01, 0.01), upper = c(100, 100, 1000, 1000, 100, 100)))
for (r in names(rivals)) invisible(show(paste0("compare_y_", r), rivals[[r]]))

# A plate's rates weighted by their standard errors: each well's slope over
# 0 to 240 s by lm, its standard error, and nls with weights 1/se^2.
reads <- read.csv("plate_reads.csv")
wells <- read.csv("plate_map.csv")
slopes <- t(sapply(wells$well, function(w) summary(lm(reads[[w]] ~ reads$Time))$coefficients[2, 1:2]))
pl <- data.frame(s = wells$substrate, v = slopes[, 1], se = slopes[, 2])
plate_fit <- nls(v ~ V * s / (s + Km), pl, start = list(Km = 1, V = 0.04), weights = 1 / pl$se^2, control = ctl)
invisible(show("plate_se", plate_fit))

# Weights 1/f^2 from the fitted curve: an unweighted fit, then nls refitted
# with the weights of the last fit's curve until the parameters settle.
by_curve <- function(formula, data, start) {
  f <- nls(formula, data, start = start, control = ctl)
  for (round in 1:100) {
    data$curve_w <- 1 / fitted(f)^2
    # Indexed parameters (V1, V2, ...) back to the vectors the formula names.
    from <- split(unname(coef(f)), factor(sub("[0-9]+$", "", names(coef(f))), levels = names(start)))
    g <- nls(formula, data, start = from, weights = curve_w, control = ctl)
    settled <- max(abs(coef(g) - coef(f)) / abs(coef(g))) < 1e-12
    f <- g
    if (settled) break
  }
  cat(sprintf("refits %d\n", round))
  f
}
invisible(show("fit_weights_single", by_curve(v ~ V * s / (s + Km), d1, list(Km = 1, V = 40))))
invisible(show("fit_weights_shared", by_curve(v ~ V[g] * s / (s + Km), m, list(Km = 1, V = c(40, 40, 40)))))
